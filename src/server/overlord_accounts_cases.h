// The console's customer and applicant accounts through the whole cloud router, on either
// database: creation, search and paging, detail pages, the actions and impersonation.
#pragma once
#include <map>
#include <set>

#include "ledger/money_seed_testing.h"
#include "server/overlord_cases.h"

namespace overlordtest {

// Drives the operator console through requests against a store the caller supplies, then checks
// the redirects, the HTML and the rows left in the database. The helpers at the top pull facts out
// of a response: where it leads, which accounts it links to, what the next page's address is. Each
// Run function makes its own Console, adds an operator, opens a session and then works in a fixed
// order, later checks resting on rows that earlier steps left. Several counts cover whole tables,
// so those functions need a store that holds no other accounts.
inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// Flash texts travel escaped in the redirect's query, so decoding lets a test compare plain words.
// If the address cannot be unescaped the raw one is returned, and a failed comparison then shows
// what was really sent.
inline std::string decoded(const http::Response& r) { return http::Unescape(location(r), true).value_or(location(r)); }

// The form without an action lets a test state that nothing at all was recorded, whatever name a
// stray row might carry.
inline std::int64_t auditRows(Console& c, const std::string& action = "") {
  // Without an action: the changes to accounts, leaving out the operators' own sign-ins and -outs.
  return action.empty() ? c.count("SELECT COUNT(*) FROM audit_log WHERE action NOT IN ('sign_in', 'sign_out')")
                        : c.count("SELECT COUNT(*) FROM audit_log WHERE action = $1", {action});
}

// The account ids a list page links to, in order.
inline std::vector<std::string> detailLinks(const std::string& body, const std::string& base) {
  std::vector<std::string> out;
  // The closing quote right after the 36 characters keeps out longer addresses such as an
  // account's /unlock form. The base is pasted into the pattern as it stands, so it must hold no
  // regex characters. Repeated links are kept, which lets a caller notice an account listed twice.
  std::regex re("href=\"" + base + "([0-9a-f-]{36})\"");
  for (std::sregex_iterator it(body.begin(), body.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

// Each listed account's property count (the cell after its name and address), by its id.
inline std::map<std::string, int> propertyCounts(const std::string& body) {
  std::map<std::string, int> out;
  // The lazy gap pairs a count with the first detail link after it. A dot does not match a line
  // break here, so the count cell and its link must stand on one line of the HTML.
  std::regex re(
      "</p></td><td class=\"px-4 py-2 text-gray-800\">([0-9]+)</td>.*?href=\"/overlord/owners/([0-9a-f-]{36})\"");
  for (std::sregex_iterator it(body.begin(), body.end(), re), end; it != end; ++it) out[(*it)[2]] = std::stoi((*it)[1]);
  return out;
}

// Gives the address of the next page, or an empty string on the last one, which is what ends the
// callers' paging loops.
inline std::string nextLink(const std::string& body) {
  std::smatch m;
  if (!std::regex_search(body, m, std::regex("rel=\"next\" href=\"([^\"]+)\""))) return "";
  std::string s = m[1];
  // The address comes out of an HTML attribute, where "&" is written "&amp;"; it is turned back
  // because callers use the result directly as a request target. Each round shortens the text by
  // four characters, so the loop ends.
  for (size_t p; (p = s.find("&amp;")) != std::string::npos;) s.replace(p, 5, "&");
  return s;
}

// Creates one account through the console, tries six refused ones, then adds 250 straight to the
// database and checks paging, order, search and the signup chart over the 251. The seeding follows
// a fixed pattern by index, from which the later checks work out what they expect.
inline void RunOwnerAccounts(store::Store& db) {
  Console c(db);
  const std::string ops = c.addOperator("ops@example.test", "pw", false);
  const std::string s = c.session(ops);
  // The name is sent with blanks around it, so finding 'Alice Ames' in the table afterwards shows
  // that it was trimmed.
  auto create = [&](const std::string& email, const std::string& pw) {
    return c.call("POST", "/overlord/owners", s,
                  form({{"email", email}, {"full_name", " Alice Ames "}, {"password", pw}}));
  };

  // Creation: the address trimmed and lower-cased, verified, terms agreed, one audit row, no mail.
  mailtest::SMTPServer smtp;
  // The settings point at a listening sink, so that zero deliveries further down means no mail was
  // sent, not that mail was switched off.
  c.cfg.SMTPHost = "127.0.0.1";
  c.cfg.SMTPPort = smtp.port();
  c.cfg.SMTPFrom = "noreply@tallowbrook.test";
  auto made = create(" Alice@Example.COM ", " Kowhai pw 12 ");
  ASSERT_EQ(made.status, 303);
  EXPECT_EQ(decoded(made), "/overlord/owners?flash=Account created: alice@example.com");
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM owners WHERE email = 'alice@example.com' AND full_name = 'Alice Ames' AND "
                    "email_verified_at IS NOT NULL AND terms_agreed_at IS NOT NULL"),
            1);
  std::string hash;
  db.QueryRowNoRLS("SELECT password_hash FROM owners WHERE email = 'alice@example.com'").Scan(hash);
  // Unlike the address and the name, the password keeps its outer blanks: the stored hash must
  // match the text exactly as typed.
  EXPECT_TRUE(handler::checkPasswordHash(hash, " Kowhai pw 12 "));
  EXPECT_EQ(auditRows(c, "create_owner"), 1);
  // Refusals: taken address, the account password rule, bad address, missing field; none writes.
  for (auto [email, pw, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"alice@example.com", "Kowhai pw 12", "Could not create account (email may already exist)"},
           {"bob@example.com", std::string(73, 'p'), "Password must be at most 72 bytes"},
           {"bob@example.com", "a", "Password must be at least 10 characters"},
           {"bob@example.com", "alllowercase",
            "Password must use at least 3 of: uppercase, lowercase, number, special character"},
           {"not-an-address", "Kowhai pw 12", "Invalid email address"},
           {"bob@example.com", "", "Email, name, and password are required"}}) {
    // The first row has a good password, so just the taken address can refuse it; the others use
    // addresses not yet in the table. Both the 73 letters and the single "a" also lack the mix of
    // characters, yet the length message is expected, so length is judged before the mix.
    auto r = create(email, pw);
    EXPECT_EQ(decoded(r), "/overlord/owners?flashErr=" + text) << email;
  }
  // The one row and the one account are those of the successful creation, so the six refusals
  // added nothing.
  EXPECT_EQ(auditRows(c), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM owners"), 1);
  // The console sends its mail within the request (the sink keeps a mail before it acknowledges
  // it): any it had sent is in the box by now, so there is nothing to wait for.
  EXPECT_EQ(smtp.deliveries().size(), 0u);
  c.cfg.SMTPHost.clear();

  // 250 more accounts: half with logins at distinct and equal times, a few with "%" or "_" in the address.
  std::vector<std::string> ids;
  // Alice is not in ids, so her id is fetched on its own; the page checks below treat an id
  // missing from ids as hers, with no properties and no login.
  const std::string alice = [&] {
    std::string id;
    db.QueryRowNoRLS("SELECT id::text FROM owners WHERE email = 'alice@example.com'").Scan(id);
    return id;
  }();
  db.WithAdmin([&](store::Querier& q) {
    // The index decides everything about an account: i % 3 its signup source, i % 2 whether it has
    // logged in, i % 4 its number of properties. Account 7, for example, came by google, never
    // logged in and has three properties.
    for (int i = 0; i < 250; ++i) {
      std::string id = runtime::New();
      // Two addresses hold the characters that SQL's LIKE reads as wildcards, for the search
      // checks further down.
      std::string email = i == 7   ? "per%cent@example.com"
                          : i == 8 ? "under_score@example.com"
                                   : "o" + std::to_string(i) + "@example.com";
      q.Exec("INSERT INTO owners (id, email, full_name, signup_source, created_at) VALUES ($1::uuid, $2, $3, $4, $5)",
             {id, email, "Owner " + std::to_string(i),
              i % 3 == 0 ? store::Arg(nullptr) : store::Arg(std::string("google")), at(2025, 3, 5)});
      // Even indexes give 125 accounts with a login, at five distinct minutes (0, 2, 4, 6, 8)
      // shared by 25 accounts each. With that many ties, and 126 accounts with no time at all,
      // paging by the time alone could repeat or skip accounts.
      if (i % 2 == 0)
        q.Exec(
            "INSERT INTO login_events (id, owner_id, method, created_at) VALUES ($1::uuid, $2::uuid, 'password', $3)",
            {runtime::New(), id, at(2025, 6, 1) + std::chrono::minutes(i % 10)});
      // Accounts with none to three properties, on every page.
      for (int k = 0; k < i % 4; ++k)
        q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Nelson')",
               {runtime::New(), id, std::to_string(k + 1) + " Rata St"});
      // The position in ids equals i, which is how the checks below get back from an id to its
      // expected figures.
      ids.push_back(id);
    }
    // As the sign-in writer keeps it.
    q.Exec(
        "UPDATE owners SET last_login_at = (SELECT MAX(l.created_at) FROM login_events l WHERE l.owner_id = owners.id)");
  });
  std::set<std::string> seen;
  std::string target = "/overlord/owners";
  int pages = 0;
  bool loginSeenAfterNever = false, never = false;
  // Follows the page's own next links instead of building addresses. The limit of five stops the
  // test from running on if a next link never ran out; 251 accounts at 100 a page should take
  // three.
  while (!target.empty() && pages < 5) {
    auto r = c.call("GET", target, s);
    ASSERT_EQ(r.status, 200) << target;
    auto links = detailLinks(r.body, "/overlord/owners/");
    const auto counts = propertyCounts(r.body);
    // Every linked account must have a count beside it; a differing size means that a row's markup
    // no longer fits one of the two patterns.
    EXPECT_EQ(counts.size(), links.size()) << target;
    for (auto& id : links) {
      // The set spans the pages, so an account shown again on a later page fails here as well as
      // one repeated within a page.
      EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
      const auto at = std::find(ids.begin(), ids.end(), id);
      // An account without a count is given -1, which can equal no expected value, so a missing
      // cell fails instead of passing as zero. For ids[6] the expected value is 6 % 4 = 2.
      EXPECT_EQ(counts.count(id) ? counts.at(id) : -1, at == ids.end() ? 0 : (at - ids.begin()) % 4) << id;
      // True for an even position in ids; Alice is not found there and so counts as never logged
      // in.
      const bool logged = std::find(ids.begin(), ids.end(), id) != ids.end() &&
                          (std::find(ids.begin(), ids.end(), id) - ids.begin()) % 2 == 0;
      // Both flags live outside the page loop, so the order is checked across page borders too:
      // once an account without a login has appeared, one with a login may not follow.
      if (!logged) never = true;
      else if (never) loginSeenAfterNever = true;
    }
    ++pages;
    EXPECT_LE(links.size(), 100u);
    // The 125 accounts with logins end on the second page, so the 51 on the third have none and
    // the word must appear there.
    if (pages == 3) {
      EXPECT_NE(r.body.find("Never"), std::string::npos);
    }
    target = nextLink(r.body);
  }
  EXPECT_EQ(pages, 3);
  // Together with the check for repeats, this shows that the 250 seeded accounts and Alice were
  // each listed once.
  EXPECT_EQ(seen.size(), 251u);
  EXPECT_FALSE(loginSeenAfterNever) << "accounts that never logged in come last";

  // The text is escaped because the searches below hold "%", a line break and letters beyond
  // ASCII, which would not pass through a query string as they are.
  auto search = [&](const std::string& q) {
    return c.call("GET", "/overlord/owners?q=" + http::QueryEscape(q), s).body;
  };
  auto ali = search("ALI");
  EXPECT_EQ(detailLinks(ali, "/overlord/owners/"), std::vector<std::string>{alice});
  EXPECT_NE(ali.find("Clear"), std::string::npos);
  // "%" and "_" must be taken literally. Read as wildcards they would match every account, not
  // just the one whose address contains the character.
  auto pct = search("%");
  EXPECT_EQ(detailLinks(pct, "/overlord/owners/"), std::vector<std::string>{ids[7]});
  EXPECT_EQ(detailLinks(search("_"), "/overlord/owners/"), std::vector<std::string>{ids[8]});
  // A changed address or name is searched as it now stands, capitals beyond ASCII folded too; a
  // text across the two finds nothing.
  db.ExecNoRLS("UPDATE owners SET full_name = 'Zed Quill' WHERE id = $1::uuid", {ids[9]});
  db.ExecNoRLS("UPDATE owners SET email = 'moved@example.org' WHERE id = $1::uuid", {ids[10]});
  db.ExecNoRLS("UPDATE owners SET full_name = 'Åsa Ōtāhuhu' WHERE id = $1::uuid", {ids[11]});
  // Account 10 is sought by its new address and by its old one, which must no longer find it. The
  // two texts that run from the end of an address into the start of a name use a line break and a
  // blank, so neither way of joining the fields may produce a match.
  for (auto [text, want] : std::vector<std::pair<std::string, std::vector<std::string>>>{{"QUILL", {ids[9]}},
                                                                                         {"moved@EXAMPLE", {ids[10]}},
                                                                                         {"o10@", {}},
                                                                                         {"org\nOwner 10", {}},
                                                                                         {"com Alice", {}},
                                                                                         {"ÅSA ŌTĀ", {ids[11]}}}) {
    EXPECT_EQ(detailLinks(search(text), "/overlord/owners/"), want) << text;
  }
  // Before the renaming "Owner 9" would have matched eleven names, account 9 itself and 90 to 99.
  // Ten remain, and the next check makes sure that the missing one is the renamed account.
  const auto ninety = detailLinks(search("Owner 9"), "/overlord/owners/");  // Owner 90 to 99 still
  EXPECT_EQ(ninety.size(), 10u);
  EXPECT_EQ(std::find(ninety.begin(), ninety.end(), ids[9]), ninety.end());
  // The plus signs stand for blanks in a query, so this is a search of three blanks; it must count
  // as no search, and so offer no link to clear it.
  auto blank = c.call("GET", "/overlord/owners?q=+++", s).body;
  EXPECT_EQ(blank.find(">Clear<"), std::string::npos);
  EXPECT_NE(search("nobody-here").find("No owners found"), std::string::npos);
  // The chart: NULL counted as "unknown" (84 of the 250 plus Alice).
  auto list = c.call("GET", "/overlord/owners", s).body;
  EXPECT_NE(list.find("Signup Source Distribution"), std::string::npos);
  EXPECT_NE(list.find(">unknown</span>"), std::string::npos);
  EXPECT_NE(list.find("width: 66.1%"), std::string::npos);  // 166 google of 251
  EXPECT_NE(list.find(">85</span>"), std::string::npos);
  // A broken cursor shows the first page.
  EXPECT_EQ(c.call("GET", "/overlord/owners?after=zz", s).status, 200);
}

// Puts one account into every state that the console can undo, checks how its page shows them,
// tries the actions on an id without an account, runs each on the real one, and ends with an
// impersonation from its start to its exit.
inline void RunOwnerDetailAndActions(store::Store& db) {
  Console c(db);
  const std::string ops = c.addOperator("ops@example.test", "pw", false);
  const std::string s = c.session(ops);
  const std::string owner = seedOwner(db, "dana@example.com");
  // Taken from the console's clock, because the page words the age of a login relative to that
  // clock and not to the machine's.
  const auto now = c.clock.Now();
  db.WithAdmin([&](store::Querier& q) {
    // Logins lie 30 hours apart and a further 30 seconds back: number 0 is half a minute old and
    // reads "just now", number 11 is 330 hours old. With ten shown, numbers 10 and 11 fall off the
    // end.
    for (int i = 0; i < 12; ++i)
      q.Exec("INSERT INTO login_events (id, owner_id, method, ip, created_at) VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
             {runtime::New(), owner, i == 0 ? "google" : "password", "10.0.0." + std::to_string(i),
              now - std::chrono::hours(i * 30) - std::chrono::seconds(30)});
    // 1048576 bytes is 1024 * 1024, which the page must show as "1.0 MB".
    q.Exec(
        "INSERT INTO documents (id, owner_id, s3_key, filename, size_bytes) VALUES ($1::uuid, $2::uuid, 'k', 'f.pdf', 1048576)",
        {runtime::New(), owner});
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, postcode) VALUES ($1::uuid, $2::uuid, '9 Kauri Rd', "
        "'Nelson', '7010')",
        {runtime::New(), owner});
    // Lock, two-factor login and pending deletion are set together, so that the page has to offer
    // all three remedies and each action below has something to change. No lock reason is given
    // yet.
    q.Exec(
        "UPDATE owners SET locked_at = $2, totp_enabled = true, totp_secret = 'x', deletion_requested_at = $2 "
        "WHERE id = $1::uuid",
        {owner, now});
  });

  // Ids: the shape checked first; upper case opens the account.
  EXPECT_EQ(c.call("GET", "/overlord/owners/0000000G-0000-0000-0000-000000000000", s).status, 404);
  EXPECT_EQ(c.call("GET", "/overlord/owners/" + runtime::New(), s).status, 404);
  // The id is requested in capitals, while the links checked on the page are expected in the
  // stored lower-case form.
  std::string upper = owner;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto page = c.call("GET", "/overlord/owners/" + upper, s);
  ASSERT_EQ(page.status, 200);
  const std::string& b = page.body;
  EXPECT_EQ(occurrences(b, "font-mono text-xs"), 10u);
  EXPECT_NE(b.find("10.0.0.0"), std::string::npos);   // newest first
  EXPECT_EQ(b.find("10.0.0.11"), std::string::npos);  // the two oldest left out
  // The "<" ends the address, so that the text cannot match a longer one such as 10.0.0.10.
  EXPECT_LT(b.find("10.0.0.0"), b.find("10.0.0.1<"));
  EXPECT_NE(b.find(">just now<"), std::string::npos);
  EXPECT_NE(b.find("1 file<"), std::string::npos);
  EXPECT_NE(b.find("1.0 MB"), std::string::npos);
  EXPECT_NE(b.find("Properties (1)"), std::string::npos);
  EXPECT_NE(b.find("9 Kauri Rd"), std::string::npos);
  EXPECT_NE(b.find("Account Locked"), std::string::npos);
  // The lock was seeded without a reason, so the label must be left out, not shown with nothing
  // after it.
  EXPECT_EQ(b.find("Reason:"), std::string::npos);
  EXPECT_NE(b.find("/overlord/owners/" + owner + "/unlock"), std::string::npos);
  EXPECT_NE(b.find("Disable 2FA"), std::string::npos);
  EXPECT_NE(b.find("Reactivate account"), std::string::npos);

  // Unknown well-formed id: nothing changed, nothing recorded.
  const std::string ghost = runtime::New();
  // An unknown id of the right shape leads back to the list with a message, while a malformed one
  // gets a plain 404. The impersonation among these must also hand out no cookie.
  for (auto action : {"disable-totp", "reactivate", "unlock", "impersonate"}) {
    auto r = c.call("POST", "/overlord/owners/" + ghost + "/" + action, s);
    // The account has no page: the list says it was not found.
    EXPECT_EQ(decoded(r), "/overlord/owners?flashErr=Account not found") << action;
    EXPECT_EQ(setCookie(r, "tb_impersonate"), "") << action;
    EXPECT_EQ(c.call("POST", "/overlord/owners/0000000G-0000-0000-0000-000000000000/" + std::string(action), s).status,
              404);
  }
  EXPECT_EQ(auditRows(c), 0);
  {
    // The list shows it (the redirect signs the text its banner shows).
    auto r = c.call("POST", "/overlord/owners/" + ghost + "/unlock", s);
    const std::string to = r.headers.Get("Location");
    // Sends back what a browser would: the session together with the flash cookie that the
    // redirect set.
    const std::string signedFlash = s + "; tb_flash=" + cookieValue(setCookie(r, "tb_flash"));
    EXPECT_NE(c.call("GET", to, signedFlash).body.find("Account not found"), std::string::npos) << to;
  }

  // Each action on the real account: its change and one audit row.
  db.ExecNoRLS("UPDATE owners SET locked_reason = 'chargeback' WHERE id = $1::uuid", {owner});
  // The reason is added only now, after the page was checked without one. The unlock below must
  // clear it, and that check would prove nothing if the column had been empty all along.
  EXPECT_NE(c.call("GET", "/overlord/owners/" + owner, s).body.find("Reason: chargeback"), std::string::npos);
  // For one action: the last part of its address, its name in the audit log (disable-totp is
  // recorded as disable_totp), the message shown, and an SQL condition that holds once the change
  // is made.
  struct Case {
    std::string action, audit, flash, check;
  };
  for (const auto& k :
       std::vector<Case>{{"unlock", "unlock", "Account unlocked", "locked_at IS NULL AND locked_reason IS NULL"},
                         {"disable-totp", "disable_totp", "2FA disabled", "totp_enabled = false AND totp_secret = ''"},
                         {"reactivate", "reactivate", "Account reactivated", "deletion_requested_at IS NULL"}}) {
    // The id goes out in capitals again; the redirect and the audit row must both carry the stored
    // form.
    auto r = c.call("POST", "/overlord/owners/" + upper + "/" + k.action, s);
    EXPECT_EQ(decoded(r), "/overlord/owners/" + owner + "?flash=" + k.flash) << k.action;
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM owners WHERE id = $1::uuid AND " + k.check, {owner}), 1) << k.action;
    // The row must name the account acted on and the operator who acted, not just the action.
    EXPECT_EQ(
        c.count("SELECT COUNT(*) FROM audit_log WHERE action = $1 AND target_type = 'owner' AND target_id = $2::uuid "
                "AND admin_id = $3::uuid",
                {k.audit, owner, ops}),
        1)
        << k.action;
  }
  auto after = c.call("GET", "/overlord/owners/" + owner, s).body;
  EXPECT_EQ(after.find("Account Locked"), std::string::npos);
  EXPECT_NE(after.find("No deletion pending."), std::string::npos);
  EXPECT_NE(after.find("No 2FA"), std::string::npos);

  // Impersonation: the cookie, its audit row, the application as the holder, the exit.
  auto imp = c.call("POST", "/overlord/owners/" + owner + "/impersonate", s);
  ASSERT_EQ(imp.status, 303);
  EXPECT_EQ(location(imp), "/app/");
  const std::string cookie = setCookie(imp, "tb_impersonate");
  // 900 seconds is 15 minutes. The leading dot of the domain below belongs to a cookie meant for
  // the application domain and its subdomains, not just for the host that set it.
  EXPECT_NE(cookie.find("Max-Age=900"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("Domain=." + c.cfg.AppDomain), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("SameSite=Lax"), std::string::npos) << cookie;
  EXPECT_EQ(auditRows(c, "impersonate"), 1);
  const std::string token = cookieValue(cookie);
  // Only the impersonation cookie is sent, with no session of the account holder, so it must open
  // the application by itself. The page has to name the account and show that it is being
  // impersonated.
  auto app = c.call("GET", "/app/", "tb_impersonate=" + token);
  ASSERT_EQ(app.status, 200) << location(app);
  EXPECT_NE(app.body.find("Impersonating:"), std::string::npos);
  EXPECT_NE(app.body.find("dana@example.com"), std::string::npos);
  // A change made meanwhile is recorded as the operator's.
  auto made = c.call("POST", "/app/properties", "tb_impersonate=" + token,
                     form({{"address_line1", "5 Operator Way"},
                           {"city", "Wellington"},
                           {"postcode", "6011"},
                           {"property_type", "residential"}}));
  EXPECT_EQ(made.status, 303);
  // The row belongs to the account holder, as owner_id, while actor_admin_id names the operator.
  // Both are needed to tell such a change from one that the holder made.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM activity_log WHERE owner_id = $1::uuid AND action = 'property.create' AND "
                    "actor_admin_id = $2::uuid",
                    {owner, ops}),
            1);
  auto activity = c.call("GET", "/app/activity", "tb_impersonate=" + token);
  EXPECT_NE(activity.body.find("by operator"), std::string::npos);
  // A second account gets a valid session, sent along with an impersonation cookie whose last two
  // characters were replaced. The request must end at the operators' login and not quietly fall
  // back to that session.
  const std::string other = seedOwner(db, "eve@example.com");
  auto tampered = c.call("GET", "/app/",
                         "tb_impersonate=" + token.substr(0, token.size() - 2) +
                             "xx; tb_session=" + auth::SignToken(other, kSecret, 0, c.clock));
  EXPECT_EQ(tampered.status, 303);
  EXPECT_EQ(location(tampered), "/overlord/login");
  auto exit = c.call("POST", "/app/auth/exit-impersonate", "tb_impersonate=" + token);
  EXPECT_EQ(exit.status, 303);
  EXPECT_EQ(location(exit), "/overlord/");
}

// An owner's properties on the detail page a page at a time, in the order they were added (ties
// on the time by id), each once, the count of all in the heading on every page.
inline void RunOwnerDetailPropertyPages(store::Store& db) {
  Console c(db);
  const std::string ops = c.addOperator("ops@example.test", "pw", false);
  const std::string s = c.session(ops);
  const std::string owner = seedOwner(db, "erin@example.com");
  const std::string other = seedOwner(db, "fred@example.com");
  // Two full pages and five more rows, so three pages whatever the page size is.
  const int n = 2 * handler::kConsoleListPage + 5;
  const auto t0 = c.clock.Now() - std::chrono::hours(24 * 400);
  db.WithAdmin([&](store::Querier& q) {
    // i / 3 is a whole-number division: lots 1000 to 1002 share the first time, 1003 to 1005 the
    // time an hour later, and so on.
    for (int i = 0; i < n; ++i)
      // Three properties share each added time: the id orders them.
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, postcode, created_at) VALUES ($1::uuid, $2::uuid, "
          "$3, 'Nelson', '7010', $4)",
          {runtime::New(), owner, "Lot " + std::to_string(1000 + i), t0 + std::chrono::hours(i / 3)});
    // A property of the other account, with a label of its own, so that a page which failed to
    // filter by owner would show it.
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, postcode) VALUES ($1::uuid, $2::uuid, 'Lot 9999', "
        "'Nelson', '7010')",
        {runtime::New(), other});
    // Bank lines: three of the owner's (one removed again), one of the other's.
    std::vector<std::string> lines;
    for (const auto& who : {owner, owner, owner, owner, other})
      lines.push_back(moneyseed::line(q, who, "2026-02-01", 100, "line"));
    // Four lines were added for the owner and one is removed, so the page must show 3. A 4 would
    // mean that the removed line still counts, and one more than expected could also be the other
    // account's.
    EXPECT_EQ(ledger::DeleteLine(q, owner, lines.front()), ledger::Deleted::Done);
  });
  // The expected order is read from the database, because within three equal times it depends on
  // the generated ids and cannot be told from the lot numbers.
  std::vector<std::string> want;
  c.db.WithAdminRead([&](store::Querier& q) {
    auto rows =
        q.Query("SELECT address_line1 FROM properties WHERE owner_id = $1::uuid ORDER BY created_at, id", {owner});
    while (rows.Next()) {
      std::string a;
      rows.Scan(a);
      want.push_back(a);
    }
  });
  std::vector<std::string> seen;
  std::string url = "/overlord/owners/" + owner;
  int pages = 0;
  // The counter is raised in the loop's header: inside the body it is the number of pages already
  // read, and after the loop the number read in all. The limit of ten ends the loop if the next
  // links never stop.
  for (; !url.empty() && pages < 10; ++pages) {
    auto r = c.call("GET", url, s);
    ASSERT_EQ(r.status, 200) << url;
    EXPECT_NE(r.body.find("Properties (" + std::to_string(n) + ")"), std::string::npos) << url;
    EXPECT_EQ(r.body.find("Lot 9999"), std::string::npos) << "another owner's property";
    std::regex re(">(Lot [0-9]+)</p>");
    std::size_t onPage = 0;
    for (std::sregex_iterator it(r.body.begin(), r.body.end(), re), end; it != end; ++it, ++onPage)
      seen.push_back((*it)[1]);
    EXPECT_LE(onPage, static_cast<std::size_t>(handler::kConsoleListPage)) << url;
    // The way back to the start must be there from the second page on and absent from the first.
    EXPECT_EQ(pages > 0, r.body.find(">First page</a>") != std::string::npos) << url;
    url = nextLink(r.body);
  }
  EXPECT_EQ(pages, 3);
  // The usage card's count of the owner's bank lines.
  EXPECT_NE(c.call("GET", "/overlord/owners/" + owner, s)
                .body.find("Transactions</dt><dd class=\"text-sm text-gray-900 mt-0.5\">3<"),
            std::string::npos);
  // Comparing the whole sequences catches a property repeated, left out or out of place at a page
  // border, which a comparison of totals would miss.
  EXPECT_EQ(seen, want);
  // A malformed cursor shows the first page.
  auto bad = c.call("GET", "/overlord/owners/" + owner + "?after=zz", s);
  ASSERT_EQ(bad.status, 200);
  EXPECT_NE(bad.body.find(">" + want.front() + "</p>"), std::string::npos);
}

// The account page's counts of the owner's properties and tenancies, which the database keeps,
// against the rows counted, after each kind of change: rows added one and several a statement in
// the owner's scope and the operator's, a change of no counted column, a property and a tenancy
// moved to the other account, a tenancy deleted, a property deleted with its tenancy, and all of
// both accounts' rows deleted in one statement each.
inline void RunOwnerDetailKeptCounts(store::Store& db) {
  Console c(db);
  const std::string ops = c.addOperator("ops@example.test", "pw", false);
  const std::string s = c.session(ops);
  const std::string a = seedOwner(db, "gina@example.com"), b = seedOwner(db, "hugo@example.com");
  // Compares the figures on both accounts' pages with rows counted afresh. Both are checked at
  // every step because moving a row must lower one account's figure and raise the other's. A
  // failed ASSERT leaves just this lambda, so the later steps still run.
  auto check = [&](const char* step) {
    for (const std::string& owner : {a, b}) {
      std::int64_t props = 0, tens = 0;
      db.WithAdmin([&](store::Querier& q) {
        q.QueryRow(
             "SELECT (SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid), (SELECT COUNT(*) FROM tenancies "
             "WHERE owner_id = $1::uuid)",
             {owner})
            .Scan(props, tens);
      });
      const auto page = c.call("GET", "/overlord/owners/" + owner, s);
      ASSERT_EQ(page.status, 200) << step;
      EXPECT_NE(page.body.find("Properties (" + std::to_string(props) + ")"), std::string::npos)
          << step << " " << props;
      EXPECT_NE(page.body.find("Tenancies</dt><dd class=\"text-sm text-gray-900 mt-0.5\">" + std::to_string(tens) +
                               "<"),
                std::string::npos)
          << step << " " << tens;
    }
  };
  // Properties 0 and 1 and tenancies 0 to 2 start with the first account, properties 2 and 3 and
  // tenancies 3 and 4 with the second.
  std::vector<std::string> p, t;
  for (int i = 0; i < 4; ++i) p.push_back(runtime::New());
  for (int i = 0; i < 5; ++i) t.push_back(runtime::New());
  const std::string ta = runtime::New(), tb = runtime::New();
  // Accounts with no rows yet must show zero, not a blank.
  check("none");
  // The first account's rows are written in its own scope and the second's in the operator's.
  // Afterwards the first has 2 properties and 3 tenancies, the second 2 and 2.
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $3::uuid, '1 Count St', 'Nelson'), "
        "($2::uuid, $3::uuid, '2 Count St', 'Nelson')",
        {p[0], p[1], a});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant')", {ta, a});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $4::uuid, $5::uuid, "
        "$6::uuid, '2025-01-01'), ($2::uuid, $4::uuid, $5::uuid, $6::uuid, '2024-01-01'), ($3::uuid, $4::uuid, $7::uuid, "
        "$6::uuid, '2025-06-01')",
        {t[0], t[1], t[2], a, p[0], ta, p[1]});
  });
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $3::uuid, '3 Count St', 'Nelson'), "
        "($2::uuid, $3::uuid, '4 Count St', 'Nelson')",
        {p[2], p[3], b});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant')", {tb, b});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $3::uuid, $4::uuid, "
        "$5::uuid, '2025-01-01'), ($2::uuid, $3::uuid, $4::uuid, $5::uuid, '2025-02-01')",
        {t[3], t[4], b, p[2], tb});
  });
  check("added");
  // These updates touch every row of the first account but neither add, remove nor move one, so
  // its figures must stay at 2 and 3.
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec("UPDATE properties SET city = 'Motueka' WHERE owner_id = $1::uuid", {a});
    q.Exec("UPDATE tenancies SET notes = 'checked' WHERE owner_id = $1::uuid", {a});
  });
  check("updated");
  // The first account goes to 3 properties and 2 tenancies, the second to 1 and 3.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET owner_id = $2::uuid WHERE id = $1::uuid", {p[3], a});
    // The tenancy takes on a property and a tenant of the new account along with the owner, so its
    // references stay within one account.
    q.Exec("UPDATE tenancies SET owner_id = $2::uuid, property_id = $3::uuid, tenant_id = $4::uuid WHERE id = $1::uuid",
           {t[2], b, p[2], tb});
  });
  check("moved");
  // Tenancy 1 goes by itself, then tenancy 0 as the last one on property 0, then that property.
  // The first account is left with 2 properties and no tenancies, and the second must not change.
  // Tenancies go before the property they refer to.
  db.WithOwner(a, [&](store::Querier& q) {
    q.Exec("DELETE FROM tenancies WHERE id = $1::uuid", {t[1]});
    q.Exec("DELETE FROM tenancies WHERE property_id = $1::uuid", {p[0]});
    q.Exec("DELETE FROM properties WHERE id = $1::uuid", {p[0]});
  });
  check("deleted");
  // One statement removes rows of two accounts, so each account's figure must fall by its own
  // share and reach zero.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("DELETE FROM tenancies WHERE owner_id IN ($1::uuid, $2::uuid)", {a, b});
    q.Exec("DELETE FROM properties WHERE owner_id IN ($1::uuid, $2::uuid)", {a, b});
  });
  check("all gone");
}

// Takes two applicants through the console: Ana, created by the operator's form, and Bo, put
// straight into the database because he must start out unverified. It covers the list, the detail
// pages, verifying an address, setting a password, and the operator's timed view of the portal.
inline void RunApplicantAccounts(store::Store& db) {
  Console c(db);
  const std::string ops = c.addOperator("ops@example.test", "pw", false);
  std::string s = c.session(ops);
  auto create = [&](const std::string& email, const std::string& pw) {
    return c.call("POST", "/overlord/applicants/create", s,
                  form({{"email", email}, {"full_name", "Ana Aroha"}, {"password", pw}}));
  };
  mailtest::SMTPServer smtp;
  c.cfg.SMTPHost = "127.0.0.1";
  c.cfg.SMTPPort = smtp.port();
  c.cfg.SMTPFrom = "noreply@tallowbrook.test";
  EXPECT_EQ(decoded(create(" Ana@Example.COM ", "Harakeke 7")),
            "/overlord/applicants?flash=Applicant created: ana@example.com");
  EXPECT_EQ(decoded(create("ana@example.com", "Harakeke 7")),
            "/overlord/applicants?flashErr=Could not create account (email may already exist)");
  EXPECT_EQ(decoded(create("bo@example.com", std::string(73, 'p'))),
            "/overlord/applicants?flashErr=Password must be at most 72 bytes");
  EXPECT_EQ(decoded(create("bo@example.com", "a")),
            "/overlord/applicants?flashErr=Password must be at least 10 characters");
  EXPECT_EQ(auditRows(c, "create_applicant"), 1);
  // (Sent within the request, as above: nothing to wait for.)
  EXPECT_EQ(smtp.deliveries().size(), 0u) << "an account made by an operator is sent no mail";
  c.cfg.SMTPHost.clear();
  std::string ana;
  // The condition makes this lookup a check as well: an account made by an operator must start out
  // verified, or no id is found for the steps below.
  db.QueryRowNoRLS(
        "SELECT id::text FROM tenant_profiles WHERE email = 'ana@example.com' AND email_verified_at IS NOT NULL")
      .Scan(ana);
  const std::string bo = runtime::New();
  // Bo's date in 2001 puts him behind Ana in a list sorted newest first. He has an employer but no
  // employment status and an income of zero, which his page must show as not set.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO tenant_profiles (id, email, full_name, annual_income_cents, employer_name, email_verify_token, created_at) "
        "VALUES ($1::uuid, 'bo@example.com', 'Bo', 0, 'Acme', 'tok', $2)",
        {bo, at(2001, 1, 1)});
    // 150000 cents is the $1,500 looked for on Ana's page.
    q.Exec(
        "UPDATE tenant_profiles SET annual_income_cents = 150000, employment_status = 'employed' WHERE id = $1::uuid",
        {ana});
    // This share is both revoked and past its expiry, the next one just expired. Since each label
    // is looked for on the page, the first must read as revoked and not as expired.
    q.Exec(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, share_token, expires_at, revoked_at, created_at) "
        "VALUES ('s1', $1::uuid, 'landlord@example.com', 't1', $2, $2, $2)",
        {ana, at(2005, 1, 1)});
    q.Exec(
        "INSERT INTO profile_shares (id, tenant_profile_id, recipient_email, share_token, expires_at, created_at) "
        "VALUES ('s2', $1::uuid, 'other@example.com', 't2', $2, $3)",
        {ana, at(2005, 1, 1), at(2005, 1, 2)});
  });

  auto list = c.call("GET", "/overlord/applicants", s).body;
  EXPECT_NE(list.find("2 total"), std::string::npos);
  EXPECT_EQ(detailLinks(list, "/overlord/applicants/"), (std::vector<std::string>{ana, bo}));  // newest first
  auto found = c.call("GET", "/overlord/applicants?q=BO%40", s).body;
  EXPECT_NE(found.find("1 total"), std::string::npos);
  EXPECT_EQ(detailLinks(found, "/overlord/applicants/"), std::vector<std::string>{bo});

  auto detail = c.call("GET", "/overlord/applicants/" + ana, s).body;
  EXPECT_NE(detail.find("$1,500"), std::string::npos);
  EXPECT_NE(detail.find(">Revoked<"), std::string::npos);
  EXPECT_NE(detail.find(">Expired<"), std::string::npos);
  EXPECT_NE(detail.find("Already verified"), std::string::npos);
  std::string upper = bo;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto boPage = c.call("GET", "/overlord/applicants/" + upper, s);
  ASSERT_EQ(boPage.status, 200);
  EXPECT_NE(boPage.body.find("Not set"), std::string::npos);
  EXPECT_EQ(boPage.body.find("Acme"), std::string::npos);  // no employment status: "Not set"
  EXPECT_NE(boPage.body.find("No shares"), std::string::npos);
  EXPECT_NE(boPage.body.find("/overlord/applicants/" + bo + "/verify-email"), std::string::npos);
  EXPECT_EQ(c.call("GET", "/overlord/applicants/0000000G-0000-0000-0000-000000000000", s).status, 404);
  EXPECT_EQ(c.call("GET", "/overlord/applicants/" + runtime::New(), s).status, 404);

  // Verify: sets the time once, clears the token; again keeps the first time.
  EXPECT_EQ(decoded(c.call("POST", "/overlord/applicants/" + upper + "/verify-email", s)),
            "/overlord/applicants/" + bo + "?flash=Email verified");
  // The time is compared for equality, which relies on the console's clock standing still between
  // the call and this check.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_profiles WHERE id = $1::uuid AND email_verified_at = $2 AND "
                    "email_verify_token IS NULL",
                    {bo, c.clock.Now()}),
            1);
  // Moves the clock so that a second verification would leave a different time if it wrote one.
  // The calls after the jump use a session made at the new time.
  c.clock.Advance(std::chrono::minutes(30));
  s = c.session(ops);
  c.call("POST", "/overlord/applicants/" + bo + "/verify-email", s);
  // A stored time earlier than the present one shows that the repeat did not overwrite the first
  // verification.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_profiles WHERE id = $1::uuid AND email_verified_at < $2",
                    {bo, c.clock.Now()}),
            1);
  // Both calls are recorded, although the second changed no time.
  EXPECT_EQ(auditRows(c, "verify_applicant_email"), 2);

  // Set password: as typed, under the account rule; 73 bytes refused with its own message.
  EXPECT_EQ(decoded(c.call("POST", "/overlord/applicants/" + bo + "/password", s, form({{"password", "   "}}))),
            "/overlord/applicants/" + bo + "?flashErr=Password must be at least 10 characters");
  EXPECT_EQ(decoded(
                c.call("POST", "/overlord/applicants/" + bo + "/password", s, form({{"password", " Set by ops 1 "}}))),
            "/overlord/applicants/" + bo + "?flash=Password updated");
  std::string hash;
  db.QueryRowNoRLS("SELECT password_hash FROM tenant_profiles WHERE id = $1::uuid", {bo}).Scan(hash);
  // As with owners, the blanks around the password are part of it and must have gone into the
  // hash.
  EXPECT_TRUE(handler::checkPasswordHash(hash, " Set by ops 1 "));
  EXPECT_EQ(decoded(c.call("POST", "/overlord/applicants/" + bo + "/password", s, form({{"password", "a"}}))),
            "/overlord/applicants/" + bo + "?flashErr=Password must be at least 10 characters");
  EXPECT_EQ(decoded(c.call("POST", "/overlord/applicants/" + bo + "/password", s,
                           form({{"password", std::string(73, 'x')}}))),
            "/overlord/applicants/" + bo + "?flashErr=Password must be at most 72 bytes");
  // Of the four attempts one was accepted, and refused ones leave no row.
  EXPECT_EQ(auditRows(c, "set_applicant_password"), 1);

  // Unknown well-formed id: "Account not found", nothing recorded.
  const std::string ghost = runtime::New();
  // Earlier steps have left audit rows, so the check compares with the present number instead of
  // zero.
  const auto before = auditRows(c);
  EXPECT_EQ(decoded(
                c.call("POST", "/overlord/applicants/" + ghost + "/password", s, form({{"password", "Set by ops 1"}}))),
            "/overlord/applicants?flashErr=Account not found");
  EXPECT_EQ(decoded(c.call("POST", "/overlord/applicants/" + ghost + "/verify-email", s)),
            "/overlord/applicants?flashErr=Account not found");
  EXPECT_EQ(auditRows(c), before);
  // Impersonation answers with wording of its own for an unknown id, and must neither set the
  // applicant cookie nor write a row.
  auto noProfile = c.call("POST", "/overlord/applicants/" + ghost + "/impersonate", s);
  EXPECT_EQ(decoded(noProfile), "/overlord/applicants?flashErr=Profile not found");
  EXPECT_EQ(setCookie(noProfile, "tb_applicant"), "");
  EXPECT_EQ(auditRows(c), before);

  // Operator view of the portal: marked, 15 minutes, never renewed.
  auto imp = c.call("POST", "/overlord/applicants/" + upper + "/impersonate", s);
  ASSERT_EQ(imp.status, 303);
  // The portal lives on the apply subdomain, so the redirect is absolute, and the cookie needs the
  // parent domain to be sent there.
  EXPECT_EQ(location(imp), "https://apply." + c.cfg.AppDomain + "/apply/dashboard");
  const std::string cookie = setCookie(imp, "tb_applicant");
  EXPECT_NE(cookie.find("Domain=." + c.cfg.AppDomain), std::string::npos) << cookie;
  EXPECT_NE(cookie.find("Max-Age=900"), std::string::npos) << cookie;
  // The address is looked for in the row's details, so the log tells whose portal was opened.
  EXPECT_EQ(
      c.count(
          "SELECT COUNT(*) FROM audit_log WHERE action = 'impersonate_applicant' AND details LIKE '%bo@example.com%'"),
      1);
  // From here on the calls go to the portal's host, until the host is cleared at the end.
  c.host = "apply." + c.cfg.AppDomain;
  const std::string applicant = "tb_applicant=" + cookieValue(cookie);
  auto portal = c.call("GET", "/apply/dashboard", applicant);
  ASSERT_EQ(portal.status, 200) << location(portal);
  EXPECT_NE(portal.body.find("Operator view"), std::string::npos);
  EXPECT_EQ(setCookie(portal, "tb_applicant"), "") << "an operator view is not renewed";
  // One second beyond the cookie's 900. The same cookie value is sent again, so it is the server
  // that must refuse it, not a browser that has dropped it.
  c.clock.Advance(std::chrono::seconds(901));
  auto gone = c.call("GET", "/apply/dashboard", applicant);
  EXPECT_EQ(gone.status, 303);
  EXPECT_NE(location(gone).find("/apply/login"), std::string::npos) << location(gone);
  c.host.clear();
}

// ESC, BEL and NUL in any text field of the console's forms: refused with that field's message
// (in the page, the answer, or the banner the form returns to), nothing stored.
inline void RunConsoleFormsRefuseControlCharacters(store::Store& db) {
  Console c(db);
  const std::string boss = c.addOperator("boss@example.test", "pw", true);
  const std::string s = c.session(boss);
  const std::string owner = seedOwner(db, "owner@example.com");
  // The reply and feedback forms act on existing rows, so a message and a feature request are made
  // first, with known values to compare at the end.
  const std::string pub = runtime::New(), feature = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO public_contact_messages (id, name, email, subject, message) VALUES ($1::uuid, 'Pat', "
        "'pat@example.com', 'Question', 'Hello?')",
        {pub});
    q.Exec(
        "INSERT INTO feature_requests (id, owner_id, title, description, visible) VALUES ($1::uuid, $2::uuid, "
        "'Dark mode', 'Please', false)",
        {feature, owner});
  });
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // Values that the forms would otherwise accept, so that a refusal can come only from the control
  // character put in below.
  const Fields account = {{"email", "new@example.test"}, {"full_name", "New Person"}, {"password", "Strong-pass-12"}};
  // One case: the form's address, its good fields, the field to spoil, and the label that must
  // open the message, as in "Full name: holds a control character".
  const struct {
    std::string path;
    Fields fields;
    std::string field, label;
  } forms[] = {
      {"/overlord/admins", account, "email", "Email"},
      {"/overlord/admins", account, "full_name", "Full name"},
      {"/overlord/owners", account, "email", "Email"},
      {"/overlord/owners", account, "full_name", "Full name"},
      {"/overlord/applicants/create", account, "email", "Email"},
      {"/overlord/applicants/create", account, "full_name", "Full name"},
      {"/overlord/support/pub/" + pub + "/reply", {{"reply", "Thanks"}}, "reply", "Reply"},
      {"/overlord/help-videos/properties", {{"youtube_id", "dQw4w9WgXcQ"}, {"label", "Props"}}, "label", "Label"},
      {"/overlord/feedback/" + feature,
       {{"status", "planned"}, {"admin_response", "Soon"}, {"title", "Dark"}, {"description", "More"}},
       "admin_response",
       "Response"},
      {"/overlord/feedback/" + feature, {{"status", "planned"}, {"title", "Dark"}}, "title", "Title"},
      {"/overlord/feedback/" + feature, {{"status", "planned"}, {"description", "More"}}, "description", "Description"},
  };
  // Eleven cases with three texts each make 33 requests. NUL is built with a length because a
  // string made from the literal "\0" would come out empty.
  for (const auto& f : forms)
    for (const std::string& control : {std::string("\x1b[2J"), std::string("\a"), std::string(1, '\0')}) {
      // A fresh copy for each text, so that one control character does not linger into the next
      // request.
      Fields fields = f.fields;
      // A spoiled address keeps its "@" and domain, so that apart from the control character it
      // still looks like an address.
      for (auto& [k, v] : fields)
        if (k == f.field) v = f.field == "email" ? "new" + control + "@example.test" : "Ne" + control + "w";
      auto res = c.call("POST", f.path, s, form(fields));
      // Some forms answer with a page and others redirect with the message in the address, so both
      // are joined and searched as one.
      const std::string shown = res.body + decoded(res);
      EXPECT_NE(shown.find(f.label + ": holds a control character that cannot be stored."), std::string::npos)
          << f.path << " " << f.field << " " << int(control[0]) << ": " << res.status << " " << shown.substr(0, 300);
      EXPECT_TRUE(res.status == 303 || res.status == 422) << f.path << " " << res.status;
    }
  // The one operator and the one owner are those set up at the start; none of the refused forms
  // added to them.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_users"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM owners"), 1);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM tenant_profiles WHERE email = 'new@example.test'"), 0);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM public_contact_messages WHERE replied_at IS NOT NULL"), 0);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM help_videos"), 0);
  // The feature request must still have its first title and be open, though the feedback forms
  // sent the status "planned" along with the spoiled field: a refusal may not store the good
  // fields either.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM feature_requests WHERE status = 'open' AND title = 'Dark mode'"), 1);
}

}  // namespace overlordtest
