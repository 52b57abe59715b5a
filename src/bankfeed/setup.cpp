// Registry wiring at start-up.
#include "bankfeed/setup.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "bankfeed/cdr.h"
#include "runtime/config.h"

namespace bankfeed {
namespace {

// Turns the settings of two banks into registered CdrProvider objects. RegisterCloudProviders
// walks a table of settings, skips incomplete rows, loads the key through pemText and registers
// the result; an exception becomes a line in the returned list. Registration writes the unlocked
// registry, so it belongs before requests are served.
std::string pemText(const std::string& setting) {
  // The prefix must sit at the very start; any other text is taken as a path.
  if (setting.rfind("-----BEGIN", 0) == 0) return setting;
  std::ifstream in(setting);
  if (!in) throw Error("cannot read private key file " + setting);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::vector<std::string> RegisterCloudProviders(const runtime::Config& cfg) {
  std::vector<std::string> problems;
  struct Set {
    const char* name;
    const char* display;
    std::string base, client, key, kid, sub;
    bool hybrid, jarm, pkce;
  } sets[] = {
      {"cdr", "NZ Open Banking (CDR)", cfg.CDRBaseURL, cfg.CDRClientID, cfg.CDRPrivateKey, cfg.CDRKeyID,
       cfg.CDRSubscriptionKey, cfg.CDRHybridFlow, cfg.CDRUseJARM, cfg.CDRUsePKCE},
      {"asb", "ASB", cfg.ASBBaseURL, cfg.ASBClientID, cfg.ASBPrivateKey, cfg.ASBKeyID, cfg.ASBSubscriptionKey, false,
       false, true},
  };
  for (const auto& s : sets) {
    if (s.base.empty() || s.client.empty() || s.key.empty()) continue;
    // The try sits inside the loop so that one bank's bad key does not keep the other from
    // registering.
    try {
      CdrConfig c;
      c.BaseURL = s.base;
      c.PrivateKeyPEM = pemText(s.key);
      c.KeyID = s.kid;
      c.ClientID = s.client;
      c.SubscriptionKey = s.sub;
      c.ProviderName = s.name;
      c.ProviderDisplayName = s.display;
      c.HybridFlow = s.hybrid;
      c.UseJARM = s.jarm;
      c.UsePKCE = s.pkce;
      Register(std::make_shared<CdrProvider>(std::move(c)));
    } catch (const std::exception& e) {
      problems.push_back(std::string(s.name) + ": " + e.what());
    }
  }
  return problems;
}

}  // namespace bankfeed
