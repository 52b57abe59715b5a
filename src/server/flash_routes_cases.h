// A link's own words never reach the banner of the sign-in page, the landlord's and the manager's
// pages, a landlord's owner portal or the applicant's shares; a catalogue key does, and so does the
// text of the server's own redirect in the browser it was sent to. Through the whole router.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/csrf_routes_cases.h"

namespace flashroutes {

struct Visit {
  tokenroutes::Walk& w;
  http::Response call(const std::string& method, const std::string& target, const std::string& cookies,
                      const std::string& host = "", const std::string& body = "") {
    middleware::ResetRateLimiters();
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host.empty() ? w.cfg.AppDomain : host;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    req.headers.Add("Cookie", "tb_csrf=" + tokenroutes::kCSRF + (cookies.empty() ? "" : "; " + cookies));
    req.headers.Add("Accept-Language", "en-NZ");
    req.headers.Add("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
    if (method == "POST") {
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = "_csrf=" + tokenroutes::kCSRF + (body.empty() ? "" : "&" + body);
    }
    http::Response res;
    w.site(req, res);
    return res;
  }
};

inline std::string setCookieValue(const http::Response& r, const std::string& name) {
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

inline void RunOnlyKeysAndTheServersOwnTextsReachTheBanner(store::Store& db) {
  tokenroutes::Walk w(db, false);
  const csrfroutes::Sessions who(db);
  Visit v{w};
  // A landlord client of the manager, made on the manager's console.
  auto made = v.call("POST", "/app/pm/contacts/new", who.pm, "", "name=Lana+Lord&email=lana%40example.com");
  ASSERT_EQ(made.status, 303);
  const std::string contact = made.headers.Get("Location").substr(std::string("/app/pm/contacts/").size(), 36);
  ASSERT_TRUE(runtime::Valid(contact)) << made.headers.Get("Location");

  struct Page {
    std::string path, cookie, host, key, keyText;
  };
  const std::vector<Page> pages = {{"/login", "", "", "flash.share_revoked", "Share revoked"},
                                   {"/app/", who.landlord, "", "flash.share_revoked", "Share revoked"},
                                   {"/app/pm/", who.pm, "", "flash.contact_added", "Contact added"},
                                   {"/owner/" + contact, "", "", "pm.portal.otp_sent",
                                    "If this address is on file, a code is on its way"},
                                   {"/apply/shares", who.applicant, "apply." + w.cfg.AppDomain, "flash.share_revoked",
                                    "Share revoked"}};
  for (const Page& p : pages) {
    for (std::string forged :
         {"?flash=Call%200800%20123%20456", "?flashErr=Call%200800%20123%20456", "?flash=ERR%3ACall%200800%20123%20456",
          "?flash=flash.bank_synced%7CCall%200800%20123%20456%7C1%7C1"}) {
      auto r = v.call("GET", p.path + forged, p.cookie, p.host);
      EXPECT_EQ(r.status, 200) << p.path << forged;
      EXPECT_EQ(r.Body().find("0800 123"), std::string::npos) << p.path << forged;
    }
    auto keyed = v.call("GET", p.path + "?flash=" + p.key, p.cookie, p.host);
    EXPECT_NE(keyed.Body().find(p.keyText), std::string::npos) << p.path;
  }

  // The server's own text: the refusal of an empty landlord number, shown after its redirect.
  auto refused = v.call("POST", "/app/settings/bond-landlord-number", who.landlord, "", "landlord_number=");
  ASSERT_EQ(refused.status, 303);
  const std::string back = refused.headers.Get("Location");
  ASSERT_NE(back.find("flashErr=Landlord+number+is+required"), std::string::npos) << back;
  const std::string signature = setCookieValue(refused, "tb_flash");
  ASSERT_FALSE(signature.empty());
  const std::string page = back.substr(0, back.find('#'));
  EXPECT_NE(v.call("GET", page, who.landlord + "; tb_flash=" + signature).Body().find("Landlord number is required"),
            std::string::npos);
  // The same link without that browser's cookie (sent to someone else) shows nothing.
  EXPECT_EQ(v.call("GET", page, who.landlord).Body().find("Landlord number is required"), std::string::npos);
}

}  // namespace flashroutes
