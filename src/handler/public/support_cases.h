// Support from inside the application, cloud edition, on either database: the contact page's
// checks, the stored message and the operator's mail, and the bug report's bounds. Owner a exists
// in the store; the SMTP server on loopback records the mail.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/public/support.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "store/store.h"

namespace supporttest {

// Drives the contact and bug-report handlers directly, without routing, and checks the response,
// the stored rows and the mail received on loopback. RunContact and RunBugReport write their
// bodies with form, send them through post and read the database back with count. Both change the
// caller's Config in place, so the handler must point at that same object. Their totals are per
// owner and start from zero, so each needs an owner with no earlier rows in the table it counts.
inline http::Response post(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           const std::string& owner, const std::string& path, const std::string& body) {
  http::Request r;
  r.method = "POST";
  r.path = path;
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  r.body = body;
  // form() writes URL-encoded pairs, so the request has to say so for the handler to read its
  // fields.
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  http::Response res;
  fn(h, r, res);
  return res;
}

// Only the values are escaped; keys go in as they stand and must be plain names. The "&" is put
// before each pair but the first, so {a, 1}, {b, 2} gives "a=1&b=2".
inline std::string form(const std::vector<std::pair<std::string, std::string>>& kv) {
  std::string s;
  for (const auto& [k, v] : kv) s += (s.empty() ? "" : "&") + k + "=" + http::QueryEscape(v);
  return s;
}

// Repeats a whole string, so a character of several bytes can be multiplied, which the std::string
// fill constructor cannot do. Zero or a negative n gives an empty string.
inline std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The plain-text body of a mail as sent (base64 decoded).
inline std::string textOf(const std::string& raw) {
  // The first empty line ends the mail's headers; the body starts four bytes after the position
  // found.
  size_t body = raw.find("\r\n\r\n");
  if (body == std::string::npos) return "";
  std::string b64;
  // The encoded body is broken into lines, so the line ends are taken out before decoding. Text
  // that does not decode comes back empty and fails the comparison.
  for (char c : raw.substr(body + 4))
    if (c != '\r' && c != '\n') b64 += c;
  return runtime::base64Decode(b64).value_or("");
}

// Runs with WithAdmin and not in an owner's scope, so a query that should cover one owner has to
// name it. The SQL takes exactly one parameter, $1. No count can be -1, so a value left unset does
// not pass for zero.
inline long long count(handler::Handler& h, const std::string& sql, const std::string& arg) {
  long long n = -1;
  h.DB->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, {arg}).Scan(n); });
  return n;
}

// The steps build on each other: the row total goes 0, 1, 2, 3, and the mails are read by
// position, so a step added in between shifts the later expectations. The mail server lives only
// as long as this call.
inline void RunContact(handler::Handler& h, runtime::Config& cfg, const std::string& a) {
  mailtest::SMTPServer smtp;
  cfg.AppEnv = "prod";
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = smtp.port();
  cfg.SMTPFrom = "noreply@tallowbrook.test";
  cfg.SupportEmail = "ops@example.test";
  auto contact = [&](const std::string& subject, const std::string& message) {
    return post(h, handler::UIContactSubmit, a, "/app/contact", form({{"subject", subject}, {"message", message}}));
  };
  auto rows = [&] { return count(h, "SELECT COUNT(*) FROM support_messages WHERE owner_id = $1::uuid", a); };

  // Refusals: the page with its message, the values as typed; nothing stored or mailed.
  struct Refusal {
    std::string subject, message, banner;
  };
  // The start is 15 characters long, and 15 + 186 = 201, one over the limit. Its angle brackets
  // serve the escaping check further down.
  const std::string kept = "Kept <subject> " + std::string(186, 'x');  // 201 characters
  // White space alone counts as missing. The explicit length of 11 keeps the NUL inside
  // "Rent\0report" (4 + 1 + 6), where a plain literal would end at it.
  for (const Refusal& c : std::vector<Refusal>{
           {" \n ", "Hello", "Subject and message are required."},
           {"Hi", "\t", "Subject and message are required."},
           {kept, "Body & more", "Subject must be 200 characters or fewer."},
           {repeat("\xE2\x82\xAC", 201), "x", "Subject must be 200 characters or fewer."},
           {"Hi", std::string(5001, 'm'), "Message must be 5,000 characters or fewer."},
           {std::string("Rent\0report", 11), "Hello",
            "Subject: holds a control character that cannot be stored. Please type it again without it."},
           {"Hi", "Body\x01",
            "Message: holds a control character that cannot be stored. Please type it again without it."},
       }) {
    auto res = contact(c.subject, c.message);
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find(c.banner), std::string::npos) << c.banner;
    EXPECT_EQ(res.body.find("Message sent!"), std::string::npos);
  }
  // A refused form comes back filled in, and what was typed must appear escaped in both the value
  // attribute and the textarea.
  auto refused = contact(kept, "Body & more");
  EXPECT_NE(refused.body.find("value=\"Kept &lt;subject&gt; xxx"), std::string::npos);
  EXPECT_NE(refused.body.find(">Body &amp; more</textarea>"), std::string::npos);
  // Seven refusals from the table and the one repeated above must have left no row.
  EXPECT_EQ(rows(), 0);

  // Limits count characters: 200 euro signs (600 bytes) and 5,000 of them in the message pass.
  auto wide = contact(repeat("\xE2\x82\xAC", 200), repeat("\xE2\x82\xAC", 5000));
  EXPECT_NE(wide.body.find("Message sent!"), std::string::npos);
  EXPECT_EQ(rows(), 1);

  // A valid post: a row, one mail to the support address, an empty form under the banner.
  auto sent = contact("Rent report\r\nwrong", "Line one\nLine two");
  EXPECT_EQ(sent.status, 200);
  EXPECT_NE(sent.body.find("Message sent!"), std::string::npos);
  // After success the typed text must be gone from the page; a form still filled in would invite a
  // second post.
  EXPECT_EQ(sent.body.find("Line one"), std::string::npos);
  EXPECT_EQ(rows(), 2);
  // The line break is stored as typed, and a new message starts unread.
  EXPECT_EQ(count(h, "SELECT COUNT(*) FROM support_messages WHERE subject = $1 AND read_at IS NULL",
                  "Rent report\r\nwrong"),
            1);
  auto mails = smtp.deliveries(2);
  // The first mail belongs to the 200-euro-sign message and the second to this one. A mail sent by
  // a refusal would shift these positions.
  ASSERT_EQ(mails.size(), 2u);
  const auto& m = mails[1];
  EXPECT_EQ(m.Rcpts, std::vector<std::string>{"ops@example.test"});
  // In the mail header the line break of the subject has become one space, since a raw one would
  // end the header line. The body checked next keeps it.
  EXPECT_NE(m.Data.find("Subject: [TallowBrook Support] Rent report wrong\r\n"), std::string::npos) << m.Data;
  EXPECT_EQ(textOf(m.Data),
            "Kia ora TallowBrook Support,\n\nSupport message from owner " + a +
                "\n\nSubject: Rent report\r\nwrong\n\n---\nLine one\nLine two\n---\n\nView in overlord: "
                "/overlord/support");
  EXPECT_EQ(m.Data.find("stored securely"), std::string::npos);

  // No mail transport: the row is kept and the page says sent (the inbox has it).
  cfg.SMTPHost.clear();
  // Only the host is cleared; the other mail settings stay.
  EXPECT_NE(contact("Later", "Body").body.find("Message sent!"), std::string::npos);
  EXPECT_EQ(rows(), 3);
}

// Every accepted report adds a row even when its screenshot is dropped, so the total at the end
// counts reports and not pictures.
inline void RunBugReport(handler::Handler& h, runtime::Config& cfg, const std::string& a) {
  cfg.AppEnv = "prod";
  auto report = [&](const std::string& description, const std::string& url, const std::string& shot) {
    return post(h, handler::UIBugReport, a, "/app/bug-report",
                form({{"description", description}, {"url", url}, {"screenshot", shot}}));
  };
  auto blank = report(" \n ", "/app/", "");
  EXPECT_EQ(blank.status, 400);
  EXPECT_NE(blank.body.find("description required"), std::string::npos);
  // The length 11 again keeps the NUL in the text (6 + 1 + 4).
  auto control = report(std::string("Broken\0page", 11), "/app/", "");
  EXPECT_EQ(control.status, 400);
  EXPECT_NE(control.body.find("control character"), std::string::npos);

  const std::string png = "data:image/png;base64,iVBORw0KGgo=";
  // The prefix has 22 characters, so 22 + 2097131 = 2097153, one byte over 2 MiB. That many
  // characters are no whole number of base64 groups, so this value is also malformed; the
  // well-formed one over the limit is built separately below.
  const std::string big = "data:image/png;base64," + std::string(2097131, 'A');
  ASSERT_EQ(big.size(), 2097153u);
  // Well-formed base64 either side of 2 MiB.
  const std::string atLimit = "data:image/png;base64," + std::string(2097128, 'A');
  // Base64 grows by four characters at a time: 22 + 2097128 = 2097150 still fits, and one more
  // group makes 2097154.
  const std::string over = "data:image/png;base64," + std::string(2097128, 'A') + "AA==";
  ASSERT_EQ(over.size(), 2097154u);
  struct Case {
    std::string description, shot;
    // Whether screenshot_data is filled; the report itself is stored either way.
    bool kept;
  };
  for (const Case& c : std::vector<Case>{{"valid png", png, true},
                                         {"at the limit", atLimit, true},
                                         {"one byte over", big, false},
                                         {"well formed but over", over, false},
                                         {"script", "javascript:alert(1)", false},
                                         {"svg", "data:image/svg+xml;base64,PHN2Zz4=", false},
                                         {"bad base64", "data:image/png;base64,iVBOR\"><x", false},
                                         {"bad padding", "data:image/png;base64,iV=Bw0KG", false},
                                         {"none", "", false}}) {
    auto res = report(c.description, "/app/properties", c.shot);
    EXPECT_EQ(res.status, 200) << c.description;
    EXPECT_EQ(res.body,
              "<p class=\"text-green-700 text-sm font-medium py-1\">Thank you! We will not respond but will review and "
              "fix if needed.</p>");
    EXPECT_EQ(res.headers.Get("Content-Type"), "text/html");
    // Each description is used once, so it identifies the row of its case and the count must be
    // exactly 1.
    EXPECT_EQ(count(h,
                    "SELECT COUNT(*) FROM bug_reports WHERE description = $1 AND url = '/app/properties' AND "
                    "screenshot_data IS " +
                        std::string(c.kept ? "NOT NULL" : "NULL"),
                    c.description),
              1)
        << c.description;
  }
  // Cuts never split a character: 4,999 bytes and a euro sign keep the 4,999; the address
  // likewise at 1,000 bytes.
  report(std::string(4999, 'd') + "\xE2\x82\xAC", std::string(999, 'u') + "\xE2\x82\xAC", "");
  EXPECT_EQ(count(h,
                  "SELECT COUNT(*) FROM bug_reports WHERE description = $1 AND url = '" + std::string(999, 'u') + "'",
                  std::string(4999, 'd')),
            1);
  // Nine cases of the table and the cut report make ten; the two answered with 400 stored nothing.
  EXPECT_EQ(count(h, "SELECT COUNT(*) FROM bug_reports WHERE owner_id = $1::uuid", a), 10);
}

}  // namespace supporttest
