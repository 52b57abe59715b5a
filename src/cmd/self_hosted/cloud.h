// The cloud edition's start-up: the same executable serves it when APP_ENV is "prod" or "test".
#pragma once
#include <signal.h>

#include <string>

#include "runtime/config.h"

namespace cloud {

// APP_ENV names the cloud edition ("prod" or "test").
bool Requested();

// The cloud edition's settings from the environment (see the README's Settings).
runtime::Config ConfigFromEnv();

// Which database a DATABASE_URL names: PostgreSQL for postgres:// and postgresql:// URLs, a
// SQLite file for "sqlite:PATH"; nothing else is accepted.
enum class Database { None, Postgres, SQLite };
Database DatabaseKind(const std::string& url);

// Runs the cloud edition until SIGINT or SIGTERM (both already blocked in sigs); returns the exit
// status. Start-up failures log one Error line and end the process with status 1.
int Run(const sigset_t& sigs);

}  // namespace cloud
