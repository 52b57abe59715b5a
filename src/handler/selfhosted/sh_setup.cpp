// First-run setup and update apply of the self-hosted edition.
#include "handler/selfhosted/sh_setup.h"

#include <openssl/crypto.h>

#include <chrono>
#include <thread>

#include "handler/helpers.h"
#include "handler/auth/passwords.h"
#include "handler/selfhosted/updater.h"
#include "http/url.h"
#include "i18n/i18n.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/html.h"

namespace handler {
namespace {

// The double-submit cookie that the CSRF middleware keeps; its value is the token.
constexpr std::string_view kCSRFCookie = "tb_csrf";

// The server's minimum is the account rule's; the page asks for the same.
constexpr int kMinPasswordLength = 10;

constexpr std::string_view kStyle = R"(
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#f3f4f6;
font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;color:#111827}
.card{background:#fff;width:100%;max-width:420px;margin:24px;padding:32px;border-radius:12px;box-shadow:0 4px 16px rgba(0,0,0,.08)}
.logo{font-weight:700;font-size:20px;color:#4f46e5;margin-bottom:16px}
h1{font-size:22px;margin:0 0 8px}
.sub{color:#6b7280;font-size:14px;margin:0 0 20px}
.error{background:#fef2f2;border:1px solid #fecaca;color:#b91c1c;padding:10px 12px;border-radius:8px;font-size:14px;margin-bottom:16px}
label{display:block;font-size:14px;font-weight:600;margin:14px 0 6px}
input{width:100%;padding:10px 12px;border:1px solid #d1d5db;border-radius:8px;font-size:15px}
input:focus{outline:2px solid #6366f1;border-color:#6366f1}
.rules{list-style:none;padding:0;margin:8px 0 0;font-size:13px;color:#6b7280}
.rules li{margin:2px 0}
.rules li span{display:inline-block;width:16px;color:#9ca3af}
.rules li.ok,.rules li.ok span{color:#059669}
.confirm{min-height:18px;font-size:13px;margin-top:6px}
.confirm.ok{color:#059669}
.confirm.bad{color:#dc2626}
button{width:100%;margin-top:22px;padding:12px;border:0;border-radius:8px;background:#4f46e5;color:#fff;font-size:15px;font-weight:600;cursor:pointer}
button:hover{background:#4338ca}
.langs{margin-top:20px;text-align:center;font-size:13px;color:#9ca3af}
.langs a{color:#4f46e5;text-decoration:none}
)";

constexpr std::string_view kScript = R"(
(function(){
var pw=document.getElementById('password'),cf=document.getElementById('confirm_password'),msg=document.getElementById('confirm-msg');
function mark(id,ok){var li=document.getElementById(id);li.className=ok?'ok':'';li.firstChild.textContent=ok?'\u2713':'\u2717';}
function check(){
var v=pw.value;
mark('r-len',v.length>=10);
mark('r-upper',/[A-Z]/.test(v));
mark('r-lower',/[a-z]/.test(v));
mark('r-digit',/[0-9]/.test(v));
mark('r-special',/[^A-Za-z0-9]/.test(v));
var c=cf.value;
if(!c){msg.textContent='';msg.className='confirm';}
else if(c===v){msg.textContent='Passwords match';msg.className='confirm ok';}
else{msg.textContent='Passwords do not match';msg.className='confirm bad';}
}
pw.addEventListener('input',check);cf.addEventListener('input',check);
})();
)";

std::string requestLocale(const http::Request& req) { return req.ctx.locale.empty() ? "en" : req.ctx.locale; }

void answerPage(http::Response& res, int status, const http::Request& req, std::string_view message,
                std::string_view email) {
  res.status = status;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = renderSetupPage(message, email, requestLocale(req), req.ctx.csrfToken);
}

// The submitted token must equal the tb_csrf cookie (both present, 64 bytes), compared in
// constant time: a page of another site cannot read the cookie to copy it into the form.
bool csrfValid(const http::Request& req) {
  auto cookie = req.Cookie(kCSRFCookie);
  if (!cookie || cookie->size() != 64) return false;
  std::string sent = req.PostForm().Get("_csrf");
  if (sent.empty()) sent = req.Header("X-CSRF-Token");
  return sent.size() == cookie->size() && CRYPTO_memcmp(sent.data(), cookie->data(), sent.size()) == 0;
}

std::string trimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::string lowerASCII(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::function<std::string(std::string_view)> shT(std::string_view locale) {
  i18n::Context ctx = i18n::WithLocale({}, locale);
  return [ctx](std::string_view key) { return i18n::T(ctx, key); };
}

std::string renderSetupPage(std::string_view errorMessage, std::string_view email, std::string_view locale,
                            std::string_view csrfToken) {
  auto t = shT(locale);
  html::Html b;
  b.Markup("<!DOCTYPE html>\n<html").Attr("lang", locale).Markup(">\n<head>\n<meta charset=\"utf-8\">\n");
  b.Markup("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  b.Markup("<title>").Text(t("sh.setup.title")).Markup("</title>\n<style>").Markup(kStyle).Markup("</style>\n</head>\n");
  b.Markup("<body>\n<div class=\"card\">\n<div class=\"logo\">TallowBrook</div>\n");
  b.Markup("<h1>").Text(t("sh.setup.heading")).Markup("</h1>\n");
  b.Markup("<p class=\"sub\">").Text(t("sh.setup.sub")).Markup("</p>\n");
  if (!errorMessage.empty()) b.Markup("<div class=\"error\">").Text(errorMessage).Markup("</div>\n");
  b.Markup("<form method=\"POST\" action=\"/setup\">\n");
  b.Markup("<input type=\"hidden\" name=\"_csrf\"").Attr("value", csrfToken).Markup(">\n");

  b.Markup("<label for=\"full_name\">").Text(t("sh.setup.full_name")).Markup("</label>\n");
  b.Markup("<input type=\"text\" id=\"full_name\" name=\"full_name\" required autocomplete=\"name\" placeholder=\"Jane Smith\">\n");

  b.Markup("<label for=\"email\">").Text(t("sh.setup.email")).Markup("</label>\n");
  b.Markup("<input type=\"email\" id=\"email\" name=\"email\" required autocomplete=\"email\"")
      .Attr("value", email)
      .Markup(" placeholder=\"you@example.co.nz\">\n");

  b.Markup("<label for=\"password\">").Text(t("sh.setup.password")).Markup("</label>\n");
  b.Markup("<input type=\"password\" id=\"password\" name=\"password\" required autocomplete=\"new-password\"")
      .Attr("minlength", std::to_string(kMinPasswordLength))
      .Markup(" placeholder=\"10+ characters, 3 of: upper, lower, digit, symbol\">\n");
  b.Markup("<ul class=\"rules\">\n");
  const std::pair<const char*, const char*> rules[] = {
      {"r-len", "At least 10 characters"}, {"r-upper", "One uppercase letter"}, {"r-lower", "One lowercase letter"},
      {"r-digit", "One number"},           {"r-special", "One special character"},
  };
  for (const auto& [id, text] : rules)
    b.Markup("<li").Attr("id", id).Markup("><span>\u2717</span>").Text(text).Markup("</li>\n");
  b.Markup("</ul>\n");

  b.Markup("<label for=\"confirm_password\">").Text(t("sh.setup.confirm_pw")).Markup("</label>\n");
  b.Markup("<input type=\"password\" id=\"confirm_password\" name=\"confirm_password\" required autocomplete=\"new-password\">\n");
  b.Markup("<div id=\"confirm-msg\" class=\"confirm\"></div>\n");
  b.Markup("<button type=\"submit\">").Text(t("sh.setup.submit")).Markup("</button>\n</form>\n");
  b.Markup("<script>").Markup(kScript).Markup("</script>\n");
  b.Markup("<div class=\"langs\"><a href=\"?lang=en\">English</a> | <a href=\"?lang=zh-cn\">\u4e2d\u6587</a> | "
           "<a href=\"?lang=mi\">M\u0101ori</a></div>\n");
  b.Markup("</div>\n</body>\n</html>\n");
  return b.take();
}

bool SHSetupNeeded(Handler& h) {
  if (!h.Cfg || h.cfg().AppEnv != "self-hosted" || !h.DB) return false;
  try {
    std::int64_t n = -1;
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM owners").Scan(n);
    return n == 0;
  } catch (const std::exception& e) {
    return false;
  }
}

void SHSetupPage(Handler& h, http::Request& req, http::Response& res) {
  if (!SHSetupNeeded(h)) {
    res.Redirect("/", 302);
    return;
  }
  answerPage(res, 200, req, "", "");
}

void SHSetupSubmit(Handler& h, http::Request& req, http::Response& res) {
  if (!SHSetupNeeded(h)) {
    res.Redirect("/", 302);
    return;
  }
  const http::Values& form = req.PostForm();
  std::string fullName = form.Get("full_name");
  std::string email = lowerASCII(trimSpace(form.Get("email")));
  std::string password = form.Get("password");
  std::string confirm = form.Get("confirm_password");
  if (!csrfValid(req)) {
    answerPage(res, 403, req, i18n::T(requestLocale(req), "auth.session_expired"), email);
    return;
  }
  if (fullName.empty() || email.empty() || password.empty()) {
    answerPage(res, 200, req, "All fields are required.", email);
    return;
  }
  if (auto msg = validatePassword(password)) {
    answerPage(res, 200, req, *msg, email);
    return;
  }
  if (password != confirm) {
    answerPage(res, 200, req, "Passwords do not match.", email);
    return;
  }
  std::string hash;
  try {
    hash = hashPassword(pepperPassword(h.cfg().SecretKey, password));
  } catch (const std::exception& e) {
    logging::Error("sh: setup password hash failed", {{"err", e.what()}});
    answerPage(res, 200, req, "Internal error. Please try again.", email);
    return;
  }
  // The emptiness test and the insert are one statement in one transaction, so two quick
  // submissions cannot both create an owner.
  std::int64_t inserted = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      inserted = q.Exec(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction) "
          "SELECT $1, $2, $3, $4, 1, 'NZ' WHERE NOT EXISTS (SELECT 1 FROM owners)",
          {runtime::New(), email, fullName, hash});
    });
  } catch (const std::exception& e) {
    logging::Error("sh: setup insert owner failed", {{"err", e.what()}});
    answerPage(res, 200, req, "Could not create account. Please try again.", email);
    return;
  }
  if (inserted == 0) {
    res.Redirect("/", 302);
    return;
  }
  logging::Info("sh: first owner created", {{"email", email}});
  res.Redirect("/login?flash=flash.sh_activated", 303);
}

void SHApplyUpdate(Handler& h, http::Request& req, http::Response& res) {
  if (!h.Updater) {
    res.Error("updater not configured", 503);
    return;
  }
  UpdateState st = h.Updater->State();
  if (!st.UpdateReady || st.NewBinaryPath.empty()) {
    res.Error("no update ready", 409);
    return;
  }
  logging::Info("sh: applying update", {{"new_binary", st.NewBinaryPath}, {"version", st.LatestVersion}});
  try {
    h.Updater->Apply(st.NewBinaryPath);
  } catch (const std::exception& e) {
    logging::Error("sh: apply update failed", {{"err", e.what()}});
    uiRedirect(res, req, "/app/settings?flashErr=" + http::QueryEscape(std::string("Update failed: ") + e.what()));
    return;
  }
  if (h.StopServer) {
    runtime::Go("handler/sh_setup:apply-update", [stop = h.StopServer] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop();
    });
  }
  res.status = 202;
  res.body.clear();
}

}  // namespace handler
