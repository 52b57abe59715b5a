// The cloud end of the link with self-hosted instances: registration by a one-time link code,
// the machine-signed check-in that issues grant tokens, the grant check every other instance call
// runs first, the mail relay, the inbox with its lease and acknowledgement, the error log and bug
// reports; and the owner's page of linked instances.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace handler {

// Whether this process serves the cloud end: the cloud edition with SH_LINK_ENABLED=1.
bool shLinkServed(const Handler& h);

// The link codes: 8 characters of an alphabet without look-alikes, valid 15 minutes, spent by one
// registration, dead after 5 wrong tries. Only their HMAC is stored.
inline constexpr int kLinkCodeMinutes = 15;
inline constexpr int kLinkCodeTries = 5;
// Normalises a typed code: upper case, spaces and dashes dropped.
std::string normalizeLinkCode(std::string_view code);
// Makes and stores a new code for the owner and returns it. Throws on a failed write.
std::string createLinkCode(Handler& h, std::string_view ownerID);

struct SHGrantRow {
  std::string instanceID;  // sh_instances.id
  std::string ownerID;     // the instance's cloud owner
  std::string machineKey;
  runtime::TimePoint grantExpires{};
};

// The grant check: answers (503, 401, 429 or 500, as JSON) and returns nothing, or returns the
// authenticated instance counted against its limit.
std::optional<SHGrantRow> parseSHGrantBearer(Handler& h, http::Request& req, http::Response& res);

// The instance-credential check of the reference-data calls: a request signed by the machine key
// of a linked instance. Answers 503, 401 or 500 (as JSON) and returns false, or returns true.
bool checkInstanceCredential(Handler& h, http::Request& req, http::Response& res);
// GET /api/sh/enrich?address=&suburb=&city=&bedrooms=: council data, suburb rents, rent snapshots.
void SHEnrich(Handler& h, http::Request& req, http::Response& res);
// GET /api/sh/enrich/snapshots: every rent snapshot (at most 5000).
void SHEnrichBulk(Handler& h, http::Request& req, http::Response& res);
// GET /api/sh/address-suggest?q=: New Zealand address suggestions for an instance.
void SHAddressSuggest(Handler& h, http::Request& req, http::Response& res);

// POST /api/sh/register: a machine-signed {code, instance_id} links the machine to the code's owner.
void SHRegister(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/heartbeat: a machine-signed check-in; answers a new grant token.
void SHHeartbeat(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/mail/send: relays one mail for the instance through the cloud's SMTP server.
void SHMailSend(Handler& h, http::Request& req, http::Response& res);
// GET /api/sh/mail/inbox: leases up to 50 of the owner's waiting messages for 5 minutes.
void SHMailInboxPoll(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/mail/inbox/ack: {ids} marks the leased messages the instance has filed as delivered.
void SHMailInboxAck(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/error-log: stores the instance's shipped warnings and errors.
void SHErrorLog(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/bug-report: files a bug report written on the instance.
void SHBugReport(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/notary/sign: signs the instance's document hash with the cloud's key and records it
// under the instance's cloud owner (at most 200 a day per instance).
void SHNotarySign(Handler& h, http::Request& req, http::Response& res);
// POST /api/sh/geocode {address_id | address_line1, suburb, city}: the matching entry of the
// national address register with its position, or 404 "no match".
void SHGeocode(Handler& h, http::Request& req, http::Response& res);
// Any other /api/sh/ path: 404 JSON; every /api/sh/ path answers 503 JSON when not served.
void SHNotServed(Handler& h, http::Request& req, http::Response& res);

// The relay's limits.
inline constexpr size_t kRelayMaxBody = 75u << 20;
inline constexpr size_t kRelayMaxAttachment = 10u << 20;
inline constexpr int kRelayDailyLimit = 50;
// The notice type of a relayed mail by its subject: "arrears_notice", "termination_notice" or "".
std::string classifyNoticeType(std::string_view subject);

// GET /app/settings/instances: the owner's linked instances and a button that makes a link code.
void UIInstancesPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/settings/instances/code: the page again, showing a new code once.
void UIInstanceLinkCode(Handler& h, http::Request& req, http::Response& res);
// POST /app/settings/instances/{id}/remove: unlinks one of the owner's instances (404 for another's).
void UIInstanceRemove(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
