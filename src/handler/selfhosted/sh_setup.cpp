// First-run setup and update apply of the self-hosted edition.
#include "handler/selfhosted/sh_setup.h"

#include <openssl/crypto.h>

#include <chrono>
#include <thread>

#include "auth/input_rules.h"
#include "handler/auth/passwords.h"
#include "handler/helpers.h"
#include "handler/input.h"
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

// Written into the page unescaped. The classes ok and bad are set by kScript, so renaming one here
// means renaming it there. The raw string ends at the first closing parenthesis followed by a
// double quote, so neither this text nor the script may contain that pair.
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
.rules li span{display:inline-block;width:16px;color:#6b7280}
.field-error{color:#b91c1c;font-size:13px;margin-top:6px}
input[aria-invalid=true]{border-color:#dc2626}
.rules li.ok,.rules li.ok span{color:#059669}
.confirm{min-height:18px;font-size:13px;margin-top:6px}
.confirm.ok{color:#059669}
.confirm.bad{color:#dc2626}
button{width:100%;margin-top:22px;padding:12px;border:0;border-radius:8px;background:#4f46e5;color:#fff;font-size:15px;font-weight:600;cursor:pointer}
button:hover{background:#4338ca}
.langs{margin-top:20px;text-align:center;font-size:13px;color:#6b7280}
.langs a{color:#4f46e5;text-decoration:none}
)";

// Advice while typing: it ticks the rules and compares the two passwords but never blocks the
// button, so the decision stays with SHSetupSubmit. The ids must match those renderSetupPage
// writes, and the 10 must change together with kMinPasswordLength. A space counts as a special
// character, so "Str0ng pass!" ticks all five rules.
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

// A request whose context carries no locale is answered in English.
std::string requestLocale(const http::Request& req) { return req.ctx.locale.empty() ? "en" : req.ctx.locale; }

// The page again, with the fields as typed and the message beside the field it concerns.
void answerPage(http::Response& res, int status, const http::Request& req, std::string_view message,
                std::string_view field) {
  const http::Values& form = req.PostForm();
  // These strings, and locale below, are named locals because SetupPageArgs holds views into them
  // until the page is built. They are read from the form again, so an email comes back as typed,
  // not in the trimmed lower-case form that SHSetupSubmit checks.
  std::string fullName = form.Get("full_name"), email = form.Get("email");
  std::string locale = requestLocale(req);
  res.status = status;
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = renderSetupPage({.error = message,
                              .errorField = field,
                              .fullName = fullName,
                              .email = email,
                              .locale = locale,
                              .csrfToken = req.ctx.csrfToken,
                              .nonce = req.ctx.cspNonce});
}

// The submitted token must equal the tb_csrf cookie (both present, 64 bytes), compared in
// constant time: a page of another site cannot read the cookie to copy it into the form.
bool csrfValid(const http::Request& req) {
  auto cookie = req.Cookie(kCSRFCookie);
  // The length test also rules out an empty cookie, which would otherwise equal an absent field.
  if (!cookie || cookie->size() != 64) return false;
  std::string sent = req.PostForm().Get("_csrf");
  // The header is a second place for the token, used when the form field is absent or empty.
  if (sent.empty()) sent = req.Header("X-CSRF-Token");
  // The sizes are compared first because CRYPTO_memcmp reads the given number of bytes from both
  // buffers; a shorter token would be read past its end.
  return sent.size() == cookie->size() && CRYPTO_memcmp(sent.data(), cookie->data(), sent.size()) == 0;
}

// Narrows the view from both ends and copies once at the end. Text of nothing but white space
// gives "", which is how SHSetupSubmit finds blank fields.
std::string trimSpace(std::string_view s) {
  // Direct comparison instead of isspace, whose answer depends on the C locale and which is
  // undefined for negative char values such as the bytes of UTF-8 text.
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

// The context is captured by copy, so the returned function does not refer to a local of this
// call.
std::function<std::string(std::string_view)> shT(std::string_view locale) {
  i18n::Context ctx = i18n::WithLocale({}, locale);
  return [ctx](std::string_view key) { return i18n::T(ctx, key); };
}

// Builds the page from top to bottom in one buffer. Markup writes its text as it is, while Text
// and Attr escape theirs, so whatever comes from a request or a translation must go through the
// latter two. Markup gets constant text alone, including the attrs handed to the field helper.
std::string renderSetupPage(const SetupPageArgs& a) {
  auto t = shT(a.locale);
  html::Html b;
  b.Markup("<!DOCTYPE html>\n<html").Attr("lang", a.locale).Markup(">\n<head>\n<meta charset=\"utf-8\">\n");
  b.Markup("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  b.Markup("<title>")
      .Text(t("sh.setup.title"))
      .Markup("</title>\n<style>")
      .Markup(kStyle)
      .Markup("</style>\n</head>\n");
  b.Markup("<body>\n<main class=\"card\">\n<div class=\"logo\">TallowBrook</div>\n");
  b.Markup("<h1>").Text(t("sh.setup.heading")).Markup("</h1>\n");
  b.Markup("<p class=\"sub\">").Text(t("sh.setup.sub")).Markup("</p>\n");
  // Shown here only when the message names no field; otherwise the field helper puts it under its
  // input. An errorField must therefore be one of the four ids passed to that helper, or the
  // message appears nowhere.
  if (!a.error.empty() && a.errorField.empty())
    b.Markup("<div class=\"error\" role=\"alert\">").Text(a.error).Markup("</div>\n");
  // With novalidate the browser does not hold back a form for required, minlength or the email
  // type, so such input reaches SHSetupSubmit and its messages are the ones shown.
  b.Markup("<form method=\"POST\" action=\"/setup\" novalidate>\n");
  b.Markup("<input type=\"hidden\" name=\"_csrf\"").Attr("value", a.csrfToken).Markup(">\n");

  // A field's own message sits under it and is tied to it for screen readers.
  auto field = [&](std::string_view id, std::string_view labelKey, std::string_view attrs, std::string_view value,
                   bool keepValue) {
    // The id serves as the name, the label's target and the value compared with errorField, so the
    // names SHSetupSubmit passes must match it exactly.
    const bool bad = !a.error.empty() && a.errorField == id;
    b.Markup("<label").Attr("for", id).Markup(">").Text(t(labelKey)).Markup("</label>\n");
    b.Markup("<input").Attr("id", id).Attr("name", id).Markup(" ").Markup(attrs);
    // Both password inputs pass keepValue as false, so a typed password is not written back into
    // the page.
    if (keepValue) b.Attr("value", value);
    if (bad) b.Markup(" aria-invalid=\"true\"").Attr("aria-describedby", std::string(id) + "-error");
    b.Markup(">\n");
    if (bad)
      b.Markup("<p class=\"field-error\"")
          .Attr("id", std::string(id) + "-error")
          .Markup(">")
          .Text(a.error)
          .Markup("</p>\n");
  };
  field("full_name", "sh.setup.full_name",
        "type=\"text\" required maxlength=\"200\" autocomplete=\"name\" placeholder=\"Jane Smith\"", a.fullName, true);
  field("email", "sh.setup.email",
        "type=\"email\" required maxlength=\"254\" autocomplete=\"email\" placeholder=\"you@example.co.nz\"", a.email,
        true);
  field("password", "sh.setup.password",
        "type=\"password\" required autocomplete=\"new-password\" minlength=\"" + std::to_string(kMinPasswordLength) +
            "\" aria-describedby=\"password-rules\" placeholder=\"10+ characters, 3 of: upper, lower, digit, symbol\"",
        "", false);
  b.Markup("<ul class=\"rules\" id=\"password-rules\">\n");
  const std::pair<const char*, const char*> rules[] = {
      {"r-len", "At least 10 characters"}, {"r-upper", "One uppercase letter"},    {"r-lower", "One lowercase letter"},
      {"r-digit", "One number"},           {"r-special", "One special character"},
  };
  // No white space may stand between the li and its span: the script writes the tick into
  // li.firstChild, which would then be a text node. Every rule starts with a cross until the first
  // keystroke.
  for (const auto& [id, text] : rules)
    b.Markup("<li").Attr("id", id).Markup("><span aria-hidden=\"true\">\u2717</span>").Text(text).Markup("</li>\n");
  b.Markup("</ul>\n");
  field("confirm_password", "sh.setup.confirm_pw", "type=\"password\" required autocomplete=\"new-password\"", "",
        false);
  b.Markup("<div id=\"confirm-msg\" class=\"confirm\" aria-live=\"polite\"></div>\n");
  b.Markup("<button type=\"submit\">").Text(t("sh.setup.submit")).Markup("</button>\n</form>\n");
  // Under a Content-Security-Policy that names this nonce, the inline script runs only with the
  // matching attribute. It comes after the form because it looks its elements up at once, as it is
  // parsed.
  b.Markup("<script").Attr("nonce", a.nonce).Markup(">").Markup(kScript).Markup("</script>\n");
  b.Markup(
      "<nav class=\"langs\" aria-label=\"Language\"><a href=\"?lang=en\" lang=\"en\">English</a> | "
      "<a href=\"?lang=zh-cn\" lang=\"zh-Hans\">\u4e2d\u6587</a> | <a href=\"?lang=mi\" lang=\"mi\">M\u0101ori</a></nav>\n");
  b.Markup("</main>\n</body>\n</html>\n");
  return b.take();
}

// Both set-up handlers ask this on each request. The edition and the pointers are tested before
// the query, so a handler without a configuration or database gives false instead of dereferencing
// null.
bool SHSetupNeeded(Handler& h) {
  if (!h.Cfg || h.cfg().AppEnv != "self-hosted" || !h.DB) return false;
  try {
    // Starts at -1 so that only a zero really read from the table counts as empty.
    std::int64_t n = -1;
    h.DB->QueryRowNoRLS("SELECT COUNT(*) FROM owners").Scan(n);
    return n == 0;
  } catch (const std::exception& e) {
    // With false both handlers redirect to "/", so a database failure does not open the set-up
    // form.
    return false;
  }
}

void SHSetupPage(Handler& h, http::Request& req, http::Response& res) {
  if (!SHSetupNeeded(h)) {
    res.Redirect("/", 302);
    return;
  }
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  // The string returned by requestLocale is a temporary that lives until this statement ends, long
  // enough for the view in the arguments.
  res.body = renderSetupPage({.locale = requestLocale(req), .csrfToken = req.ctx.csrfToken, .nonce = req.ctx.cspNonce});
}

// The checks run from cheap to costly, and the first that fails answers: set-up still open, the
// token, blank fields, the name, the email, the password rule, the confirmation. Hashing and the
// insert come last, so a refused form has changed nothing.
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
    answerPage(res, 403, req, i18n::T(requestLocale(req), "auth.session_expired"), "");
    return;
  }
  // The first blank field in this order gets the message. The confirmation is not listed; left
  // empty, it fails the comparison with the password further down.
  for (auto [value, name] :
       {std::pair{&fullName, "full_name"}, std::pair{&email, "email"}, std::pair{&password, "password"}}) {
    // Only a copy is trimmed. A password of spaces alone is refused here, but spaces inside or
    // around any other password count as part of it.
    if (trimSpace(*value).empty()) {
      answerPage(res, 200, req, "All fields are required.", name);
      return;
    }
  }
  if (fullName.size() > auth::kMaxNameBytes) {
    answerPage(res, 200, req, "Name must be at most 200 characters.", "full_name");
    return;
  }
  if (!input::ValidUTF8(fullName)) {
    answerPage(res, 200, req, input::UnreadableMessage({"full_name", "Full name"}), "full_name");
    return;
  }
  if (!auth::isValidEmail(email)) {
    answerPage(res, 200, req, "Enter a valid email address.", "email");
    return;
  }
  // A returned value is the refusal text, and none means the password passed. The Peppered mode
  // agrees with the hashing below.
  if (auto msg = auth::validatePassword(password, auth::PasswordHashing::Peppered)) {
    answerPage(res, 200, req, *msg, "password");
    return;
  }
  if (password != confirm) {
    answerPage(res, 200, req, "Passwords do not match.", "confirm_password");
    return;
  }
  std::string hash;
  try {
    // The password is combined with SecretKey before hashing, and the 1 in the insert records
    // that. A login check must pepper with the same key, so changing SecretKey stops the stored
    // hash from matching. Hashing is done before the transaction opens.
    hash = hashPassword(pepperPassword(h.cfg().SecretKey, password));
  } catch (const std::exception& e) {
    logging::Error("sh: setup password hash failed", {{"err", e.what()}});
    answerPage(res, 500, req, "Internal error. Please try again.", "");
    return;
  }
  // The emptiness test and the insert are one statement in one transaction, so two quick
  // submissions cannot both create an owner.
  std::int64_t inserted = 0;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      // The SELECT yields one row while the table is empty and none afterwards, so inserted ends
      // as 1 or 0.
      inserted = q.Exec(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction) "
          "SELECT $1, $2, $3, $4, 1, 'NZ' WHERE NOT EXISTS (SELECT 1 FROM owners)",
          {runtime::New(), email, fullName, hash});
    });
  } catch (const std::exception& e) {
    logging::Error("sh: setup insert owner failed", {{"err", e.what()}});
    answerPage(res, 500, req, "Could not create account. Please try again.", "");
    return;
  }
  // Another submission created the owner after the check at the top. That is no error, so the
  // answer is the same redirect as for a closed set-up.
  if (inserted == 0) {
    res.Redirect("/", 302);
    return;
  }
  logging::Info("sh: first owner created", {{"email", email}});
  // After a 303 the browser fetches the login page with GET, so reloading it does not send the
  // form again.
  res.Redirect("/login?flash=flash.sh_activated", 303);
}

void SHApplyUpdate(Handler& h, http::Request& req, http::Response& res) {
  if (!h.Updater) {
    res.Error("updater not configured", 503);
    return;
  }
  // One copy of the state serves the test, the log line and Apply, so all three see the same path.
  UpdateState st = h.Updater->State();
  if (!st.UpdateReady || st.NewBinaryPath.empty()) {
    res.Error("no update ready", 409);
    return;
  }
  logging::Info("sh: applying update", {{"new_binary", st.NewBinaryPath}, {"version", st.LatestVersion}});
  try {
    // Apply reports failure by throwing; reaching the code after the try block means the new
    // executable is in place.
    h.Updater->Apply(st.NewBinaryPath);
  } catch (const ApplyBusy& e) {
    // An apply already under way gets a plain 409, without the error log and settings redirect
    // used for real failures.
    res.Error(e.what(), 409);
    return;
  } catch (const std::exception& e) {
    logging::Error("sh: apply update failed", {{"err", e.what()}});
    // Escaped because the text becomes a query value: in "boom & bust" a bare ampersand would end
    // flashErr after "boom ".
    uiRedirect(res, req, "/app/settings?flashErr=" + http::QueryEscape(std::string("Update failed: ") + e.what()));
    return;
  }
  if (h.StopServer) {
    // The pause runs in the background, since sleeping here would hold back the answer itself; the
    // 300 ms give the 202 time to leave. StopServer is copied into the task, which may outlive
    // this call and its references.
    runtime::Go("handler/sh_setup:apply-update", [stop = h.StopServer] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop();
    });
  }
  res.status = 202;
  // The body stays empty for htmx, which marks its requests with HX-Request, and for clients whose
  // Accept does not name text/html.
  res.body.clear();
  // A form sent without the page's script: a page that returns to the settings once restarted.
  if (req.Header("HX-Request").empty() && req.Header("Accept").find("text/html") != std::string::npos) {
    res.headers.Set("Content-Type", "text/html; charset=utf-8");
    // Complete in itself, because the server goes down soon after sending it. The first new
    // request is the refresh after 15 seconds, which leaves time for the 300 ms pause and the
    // restart.
    res.body =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Updating TallowBrook</title>"
        "<meta http-equiv=\"refresh\" content=\"15;url=/app/settings\"></head><body><main><h1>Updating "
        "TallowBrook</h1><p>TallowBrook is restarting with the new version. This page returns to the settings in a "
        "few seconds.</p></main></body></html>";
  }
}

}  // namespace handler
