// Refused input on the forms of the applicant, tenant and tradesperson portals and of the
// landlord's applicant screening and shares, told once and run on SQLite and on PostgreSQL: every
// post goes through the whole router as the account kind that uses the form (accounts signed up
// and confirmed through their mailed links or invitation); each bad value answers 422 with its
// field's message, changes no table, never draws back bytes that are not UTF-8, and the form shows
// what was typed. A test file defines its Env (db(), clock, ownerA, ownerB) before including this.
#pragma once
#include <gtest/gtest.h>

#include "auth/token.h"
#include "handler/input.h"
#include "handler/portals/applicant_auth_cases.h"
#include "handler/tenant_portal/tenant_portal_cases.h"
#include "handler/tradies/tradie_invite.h"
#include "i18n/i18n.h"
#include "middleware/ratelimit.h"
#include "server/router.h"
#include "templates/html.h"

namespace handler {
namespace portalinput {

using tenantcases::Fields;
// One value that call() sends both as the tb_csrf cookie and as the _csrf field, so that the two
// agree on every post.
inline const std::string kCSRF(64, 'c');
// Every account here signs up with it, and the visitor cases post it too. The case loop searches
// each answer for this text, so it must stay a string that no page would hold by chance.
inline const std::string kPassword = "Correct-Horse-9";
// Not UTF-8 in two ways: 0xC3 opens a two-byte sequence but 0x28, a plain "(", can't continue it,
// and 0xFF occurs nowhere in UTF-8. The readable letters around them make it look like a name that
// was damaged on the way.
inline const std::string kBadUTF8 = "Fi\xC3\x28ne \xFF";

// The whole router in front of a tenant portal fixture, with helpers that act as a browser.
// Accounts come from applicant(), tradesperson() and landlord(), each returning a "name=value"
// cookie that call() takes as it is; snapshot() then tells whether a post wrote anything.
template <class Env>
struct Site {
  // Has to be declared before the router below: members are initialised in the order of
  // declaration, and buildRouter uses this one's configuration and handler.
  tenantcases::Portal<Env> s;
  http::HandlerFunc site = server::buildRouter(s.cfg, s.h);
  // The portals of applicants, tenants and tradespeople are called on the "apply." host, the
  // landlord's pages on the bare domain. A path posted to the wrong host would not test the form
  // it means.
  const std::string apply = "apply." + tenantcases::kDomain, app = tenantcases::kDomain;

  // The tests post a form without waiting, so the minimum age asked of a form is set to zero;
  // otherwise the sign-ups could be taken for a robot's.
  Site() { antispam::SetMinAge(std::chrono::milliseconds(0)); }

  // Sends one request through the router the way a browser would. A POST with a file becomes
  // multipart, any other POST is form-encoded, and for another method the form and the file are
  // left unused. An empty cookie means a visitor who is not signed in.
  http::Response call(const std::string& method, const std::string& host, const std::string& target,
                      const std::string& cookie, const Fields& form = {},
                      const std::optional<tenantcases::Upload>& file = std::nullopt) {
    // All requests come from the same address, and a run makes far more posts than one person
    // would; starting the limiters afresh keeps a 429 from standing in for the answer under test.
    middleware::ResetRateLimiters();
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    // The CSRF cookie is always there; the account's cookie follows after "; " only when there is
    // one, so a visitor sends no dangling separator.
    req.headers.Add("Cookie", "tb_csrf=" + kCSRF + (cookie.empty() ? "" : "; " + cookie));
    // The expected messages are written in English, so the pages have to be asked for in English.
    req.headers.Add("Accept-Language", "en-NZ");
    req.headers.Add("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
    if (method == "POST" && file) {
      // The multipart body needs the CSRF field as well, so it is put in front of the case's own
      // fields before the request is handed over to be rebuilt.
      Fields all = {{"_csrf", kCSRF}};
      all.insert(all.end(), form.begin(), form.end());
      req = tenantcases::multipart(std::move(req), all, file);
    } else if (method == "POST") {
      // Encoding the values lets NUL, control characters and broken UTF-8 travel in the body as
      // escapes, so the handler, and not the transport, is what meets them.
      http::Values v;
      v.Add("_csrf", kCSRF);
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    http::Response res;
    site(req, res);
    return res;
  }
  // Returns the last cookie of that name which the response sets, as "name=value" without its
  // attributes: "tb_applicant=abc; Path=/" gives "tb_applicant=abc". Headers that clear the cookie
  // (Max-Age=0) are passed over, and the "=" in the prefix keeps longer names from matching. Empty
  // when none is set, which the callers take as a failed sign-in.
  static std::string cookieOf(const http::Response& r, const std::string& name) {
    std::string last;
    for (auto& v : r.headers.Values("Set-Cookie"))
      if (v.rfind(name + "=", 0) == 0 && v.find("Max-Age=0") == std::string::npos) last = v.substr(0, v.find(';'));
    return last;
  }
  // Works on its own copy of the fields and appends a solved antispam answer made from the
  // fixture's clock. The sign-up and sign-in posts need it; the forms behind a session are posted
  // without it.
  Fields withSpam(Fields f) {
    for (auto& kv : applicantcases::solvedAntispam(s.env.clock)) f.push_back(kv);
    return f;
  }
  // Signs up, confirms the mailed link and signs in: the applicant's cookie.
  std::string applicant(const std::string& name, const std::string& email) {
    // The four steps build on each other: the registration sends the mail, the mail holds the
    // token, the token confirms the address, and only then is the sign-in tried. The first check
    // is loose, below 500, because a refused registration shows up as a missing mail next.
    auto reg =
        call("POST", apply, "/apply/auth/register", "",
             withSpam(
                 {{"full_name", name}, {"email", email}, {"password", kPassword}, {"confirm_password", kPassword}}));
    EXPECT_LT(reg.status, 500) << reg.body;
    // Exactly one mail is expected, so a second one sent by the registration would fail here too.
    auto mails = s.newMails();
    EXPECT_EQ(mails.size(), 1u) << email;
    // The empty case is handled apart since back() on an empty vector is undefined; the run then
    // fails on the empty token and not with a crash.
    const std::string tok =
        mails.empty() ? "" : applicantcases::Portal<Env>::linkToken(mails.back(), "/apply/verify-email/");
    EXPECT_FALSE(tok.empty()) << email;
    call("POST", apply, "/apply/verify-email/" + tok, "");
    auto in = call("POST", apply, "/apply/auth/login", "", withSpam({{"email", email}, {"password", kPassword}}));
    // The cookie is the real proof of the sign-in. When it is missing, the status and the redirect
    // target are printed, as they tell why.
    const std::string c = cookieOf(in, "tb_applicant");
    EXPECT_FALSE(c.empty()) << email << " " << in.status << " " << in.headers.Get("Location");
    return c;
  }
  // Signs up through the invitation link a landlord's contractor entry sends.
  std::string tradesperson(const std::string& name, const std::string& email) {
    // The link is made for this address, so the form below posts no e-mail field; the token stands
    // for it.
    const std::string link = tradieSignUpLink(s.cfg, email, name, s.env.clock);
    // Skips the 6 characters of "token=" and takes the rest of the link, so the token has to be
    // its last parameter. It is unescaped because call() encodes the field again, and a value
    // escaped twice would not be the token that was issued.
    const std::string token = http::Unescape(link.substr(link.find("token=") + 6), true).value_or("");
    auto reg =
        call("POST", apply, "/tradie/register", "",
             withSpam(
                 {{"token", token}, {"full_name", name}, {"password", kPassword}, {"confirm_password", kPassword}}));
    // Registering signs the tradesperson in at once: the cookie comes with this answer, with no
    // mail to confirm and no separate sign-in.
    const std::string c = cookieOf(reg, "tb_applicant");
    EXPECT_FALSE(c.empty()) << reg.status << " " << reg.body.substr(0, 300);
    return c;
  }
  // The landlord already exists in the Env, so the session cookie is signed directly with the
  // configured key and no form is posted.
  std::string landlord(const std::string& owner) { return "tb_session=" + auth::SignToken(owner, s.cfg.SecretKey, 0); }

  // The rows every form of these pages could write, as text.
  std::string snapshot() {
    // Tables to which a form adds rows are counted; where a form edits a row, the columns it could
    // change are written out beside the id. The COALESCE calls matter, because joining a null with
    // || makes the whole text null and would hide a change in the other columns. ORDER BY id keeps
    // two snapshots of the same data equal. A form that writes to another table needs a line here,
    // or its writes go unseen.
    const char* reads[] = {
        "SELECT id::text || '|' || COALESCE(full_name, '') || '|' || COALESCE(phone, '') || '|' || "
        "COALESCE(employment_status, '') || '|' || COALESCE(bio, '') || '|' || COALESCE(annual_income_cents::text, '') || "
        "'|' || COALESCE(date_of_birth::text, '') FROM tenant_profiles ORDER BY id",
        "SELECT COUNT(*)::text FROM tenant_rental_history",
        "SELECT COUNT(*)::text FROM tenant_references",
        "SELECT COUNT(*)::text FROM application_co_applicants",
        "SELECT id::text || '|' || COALESCE(notes, '') FROM tenant_applications ORDER BY id",
        "SELECT COUNT(*)::text FROM public_contact_messages",
        "SELECT COUNT(*)::text FROM tenancy_messages",
        "SELECT COUNT(*)::text FROM tradie_quotes",
        "SELECT COUNT(*)::text FROM tradie_invoices",
        "SELECT id::text || '|' || status || '|' || COALESCE(responses, '') || '|' || COALESCE(notes, '') FROM "
        "reference_checks ORDER BY id",
        "SELECT COUNT(*)::text FROM owner_shares",
        "SELECT COUNT(*)::text FROM invite_refs",
        "SELECT id::text || '|' || COALESCE(tenant_receipt_pref, '') FROM tenancies ORDER BY id",
        "SELECT COUNT(*)::text FROM profile_share_views",
        "SELECT COUNT(*)::text FROM crm_log",
        "SELECT COUNT(*)::text FROM tenancies",
        "SELECT COUNT(*)::text FROM tenants",
        "SELECT COUNT(*)::text FROM tenant_profile_documents",
        "SELECT id::text || '|' || status || '|' || COALESCE(description, '') FROM maintenance_requests ORDER BY id",
        "SELECT id::text || '|' || status || '|' || COALESCE(decision_reason, '') FROM tenant_applications ORDER BY id",
        "SELECT id::text || '|' || COALESCE(private_notes, '') FROM profile_shares ORDER BY id",
        "SELECT id::text || '|' || COALESCE(tenant_comment, '') || '|' || "
        "COALESCE(tenant_acknowledged_at::text, '') FROM inspections ORDER BY id"};
    std::string out;
    // The admin scope sees the rows of every account, so a write that lands on somebody else's
    // record shows up as well.
    s.h.DB->WithAdmin([&](store::Querier& q) {
      for (const char* sql : reads) {
        auto rows = q.Query(sql, {});
        while (rows.Next()) {
          std::string v;
          rows.Scan(v);
          out += v + "\n";
        }
        // Closes each statement's rows, so that a row missing from one table and a similar one
        // added to the next can't give the same text.
        out += "--\n";
      }
    });
    return out;
  }
};

// One refused post. The form holds one bad value among otherwise acceptable ones, so that the
// message can only come from that value.
struct Case {
  // Looked up in the table of hosts and cookies before the loop; a word not listed there makes the
  // lookup throw.
  std::string who;  // "visitor", "applicant", "tenant", "tradie" or "landlord"
  std::string path;
  Fields form;
  std::string message;                                     // the field's message, as the page shows it (escaped there)
  // Usually another field's value, which shows that the whole form is drawn again and not just the
  // faulty field. It stays empty where the bad value is the only text and can't be shown, such as
  // broken UTF-8, or where the form offers a choice.
  std::string typed;                                       // what the form shows again; empty when nothing is checked
  std::optional<tenantcases::Upload> file = std::nullopt;  // a multipart post's file
};

// Sets up one record of each kind that the forms act on, takes a snapshot, and posts every case
// against it. The good posts come last because they write. Everything is created before the
// snapshot: a row added later would make each following comparison fail.
template <class Env>
void refusedInputChangesNothing() {
  Site<Env> w;
  auto& s = w.s;
  const std::string a = s.env.ownerA;
  // The accounts: an applicant, a tenant and a tradesperson, each through their own sign-up.
  const std::string ann = w.applicant("Ann Applicant", "ann@example.com");
  // Tia signs up as an ordinary applicant; what makes her a tenant is the tenancy created below
  // for the same address.
  const std::string tia = w.applicant("Tia Tenant", "tia@example.com");
  const std::string fix = w.tradesperson("Fix It", "fix@example.com");
  const std::string lana = w.landlord(a);
  // An ASSERT and not an EXPECT: with an empty cookie the later posts would go out as a visitor's,
  // and each would fail for a reason that has nothing to do with its value.
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(tia.empty());
  ASSERT_FALSE(fix.empty());

  // The landlord's property, Tia's tenancy of it, an inspection to sign off and a job for the
  // tradesperson.
  const std::string prop = s.property(a, "12 Example Street");
  // The tenant record carries the address Tia signed up with, the only link here between her
  // account and the tenancy. With another address, her cases would be refused for the record and
  // not for the value.
  const std::string tenancy = s.tenancy(a, prop, {s.tenant(a, "tia@example.com")});
  // The inspection is completed and its sign-off was asked for a day before the fixture's present,
  // with no acknowledgement yet, so the comment form is open to her.
  const std::string insp = runtime::New();
  s.exec(
      "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, status, "
      "completed_at, signoff_requested_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-03-20', 'routine', "
      "'completed', $5, $5)",
      {insp, a, prop, tenancy, s.h.clock().Now() - std::chrono::hours(24)});
  // The landlord's contact has the address that the tradesperson registered with, and the job is
  // assigned to that contact; together they let the quote, status and invoice forms find the job.
  const std::string tradie = runtime::New(), job = runtime::New();
  s.exec(
      "INSERT INTO tradies (id, owner_id, contact_type, full_name, email) VALUES ($1::uuid, $2::uuid, 'Plumber', "
      "'Fix It', 'fix@example.com')",
      {tradie, a});
  s.exec(
      "INSERT INTO maintenance_requests (id, owner_id, property_id, assigned_tradie_id, title, priority, status, "
      "created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'Leaking tap', 'normal', 'assigned', "
      "$5, $5)",
      {job, a, prop, tradie, s.h.clock().Now()});
  // Ann applies to the landlord (a general application, which shares her profile).
  auto applied = w.call("POST", w.apply, "/apply/applications", ann, {{"landlord_email", "lana@example.com"}});
  // 303 is the redirect that follows an accepted form, just as 422 marks a refused one.
  ASSERT_EQ(applied.status, 303) << applied.body.substr(0, 300);
  // The recipient has to be the landlord whose session the cases use, since those open this share
  // by its id.
  auto shared = w.call("POST", w.apply, "/apply/shares", ann, {{"recipient_email", "lana@example.com"}});
  ASSERT_EQ(shared.status, 303) << shared.body.substr(0, 300);
  // Two ids lead to Ann on the landlord's side: the reference form goes by her profile id, while
  // acceptance, status and notes go by the id of the share.
  const std::string annID = s.one("SELECT id::text FROM tenant_profiles WHERE email = 'ann@example.com'");
  const std::string appID =
      s.one("SELECT id::text FROM tenant_applications WHERE tenant_profile_id = $1::uuid", {annID});
  const std::string share = s.one("SELECT id::text FROM profile_shares WHERE tenant_profile_id = $1::uuid", {annID});
  ASSERT_NE(appID, "<none>");
  ASSERT_NE(share, "<none>");
  // The landlord opens a reference card for Ann's previous landlord.
  auto made = w.call("POST", w.app, "/app/applicants/" + annID + "/reference", lana,
                     {{"card_type", "prev_landlord"}, {"referee_name", "Rex"}});
  ASSERT_EQ(made.status, 303) << made.body.substr(0, 300);
  // The redirect leads to the new card, so what follows the fixed prefix is its id. The save cases
  // need it.
  const std::string card = made.headers.Get("Location").substr(std::string("/app/reference/").size());

  // One character above the limit of 200, the smallest length that must be refused. The other long
  // texts follow the same rule: 501, 1001, 2001, 5001 and 10001 characters for limits of 500,
  // 1000, 2000, 5000 and 10000.
  const std::string longName(201, 'n'), longShort(201, 's');
  // A file with a PDF's header and end mark and the matching type, so the upload itself gives no
  // ground for refusal and the amount or the description has to. Its first member is the name of
  // the form field, "invoice" here and "file" for the documents form.
  const tenantcases::Upload pdf{"invoice", "inv.pdf", "application/pdf", "%PDF-1.4\n%%EOF\n"};
  const tenantcases::Upload docFile{"file", "id.pdf", "application/pdf", "%PDF-1.4\n%%EOF\n"};
  // A profile post that would be accepted; each profile case changes or adds a single field.
  const Fields profile = {{"full_name", "Ann Applicant"}, {"phone", "021 555 0101"}};
  // Returns a copy of base in which the fields of more replace those of the same name, or are
  // added at the end. With profile, a new "full_name" still gives two fields, while
  // "date_of_birth" makes a third; base itself is not touched, so the cases don't affect one
  // another.
  auto with = [](Fields base, Fields more) {
    for (auto& kv : more) {
      bool replaced = false;
      // The comma joins the two assignments into one statement, so both depend on the comparison.
      // Every field of that name is replaced, not just the first.
      for (auto& b : base)
        if (b.first == kv.first) b.second = kv.second, replaced = true;
      if (!replaced) base.push_back(kv);
    }
    return base;
  };
  const std::string quote = "/tradie/jobs/" + job + "/quote", status = "/tradie/jobs/" + job + "/status";
  const std::string accept = "/app/applicants/" + share + "/accept";
  // Complete and valid as it stands: each acceptance case spoils one field, and the untouched rent
  // or bond often serves as the typed value to look for.
  const Fields acceptForm = {{"application_id", appID},
                             {"property_id", prop},
                             {"start_date", "2025-04-01"},
                             {"weekly_rent", "650"},
                             {"bond_amount", "2600"}};
  // "castle" is used wherever a field takes one of a fixed list or an id. The dates 1990-02-30 and
  // 2025-02-30 have the right shape but name no day, so a check of the pattern alone would let
  // them through. "1e9" reads as a number to a lenient parser and must still not count as dollars.
  // Control characters (NUL, 0x01, escape, 0x7f) are valid UTF-8 and get a message of their own,
  // apart from unreadable bytes. The strings with a NUL inside give their length, since the
  // literal would end there otherwise.
  const Case cases[] = {
      // A visitor: the applicant's sign-up (the password is never drawn back).
      {"visitor",
       "/apply/auth/register",
       {{"full_name", longName},
        {"email", "new@example.com"},
        {"password", kPassword},
        {"confirm_password", kPassword}},
       "Full name: at most 200 characters, please.",
       "new@example.com"},
      {"visitor",
       "/apply/auth/register",
       {{"full_name", "New Person"},
        {"email", "new@@example"},
        {"password", kPassword},
        {"confirm_password", kPassword}},
       "Email: enter an e-mail address such as name@example.com.",
       "New Person"},
      {"visitor",
       "/apply/auth/register",
       {{"full_name", kBadUTF8},
        {"email", "new@example.com"},
        {"password", kPassword},
        {"confirm_password", kPassword}},
       "Full name: holds characters that could not be read. Please type it again.",
       "new@example.com"},
      // Applicant: the support contact form.
      {"applicant",
       "/apply/contact",
       {{"subject", longShort}, {"message", "Hello"}},
       "Subject: at most 200 characters, please.",
       "Hello"},
      {"applicant",
       "/apply/contact",
       {{"subject", "Help"}, {"message", std::string(5001, 'm')}},
       "Message: at most 5000 characters, please.",
       "Help"},
      {"applicant",
       "/apply/contact",
       {{"subject", kBadUTF8}, {"message", "Hello"}},
       "Subject: holds characters that could not be read. Please type it again.",
       "Hello"},
      {"applicant",
       "/apply/contact",
       {{"subject", std::string("Help\0me", 7)}, {"message", "Hello"}},
       "Subject: holds a control character that cannot be stored. Please type it again without it.",
       "Hello"},
      // Applicant: the profile (a name, an enumeration, a date, money, long text, unreadable text).
      {"applicant", "/apply/profile", with(profile, {{"full_name", longName}}),
       "Full name: at most 200 characters, please.", ""},
      {"applicant", "/apply/profile", with(profile, {{"employment_status", "castle"}}),
       "Employment status: choose one of employed, self_employed, student, beneficiary, retired, other.",
       "021 555 0101"},
      {"applicant", "/apply/profile", with(profile, {{"date_of_birth", "1990-02-30"}}),
       "Date of birth: enter a date as YYYY-MM-DD.", "1990-02-30"},
      {"applicant", "/apply/profile", with(profile, {{"annual_income", "1e9"}}),
       "Annual income must be an amount in dollars, e.g. 65000.", "1e9"},
      {"applicant", "/apply/profile", with(profile, {{"bio", std::string(2001, 'b')}}),
       "About me: at most 2000 characters, please.", "021 555 0101"},
      {"applicant", "/apply/profile", with(profile, {{"employer_name", kBadUTF8}}),
       "Employer: holds characters that could not be read. Please type it again.", "021 555 0101"},
      // Applicant: an earlier address.
      {"applicant",
       "/apply/profile/rental-history",
       {{"address", "3 Old Road"}, {"landlord_email", "not-an-address"}},
       "Landlord email: enter an e-mail address such as name@example.com.",
       "not-an-address"},
      {"applicant",
       "/apply/profile/rental-history",
       {{"address", "3 Old Road"}, {"weekly_rent", "-5"}},
       "Weekly rent must be an amount in dollars, e.g. 550.",
       "3 Old Road"},
      {"applicant",
       "/apply/profile/rental-history",
       {{"address", "3 Old Road"}, {"end_date", "2024-13-01"}},
       "End date: enter a date as YYYY-MM-DD.",
       "3 Old Road"},
      {"applicant",
       "/apply/profile/rental-history",
       {{"address", "3 Old Road"}, {"reason_for_leaving", kBadUTF8}},
       "Reason for leaving: holds characters that could not be read. Please type it again.",
       "3 Old Road"},
      // Applicant: a referee.
      {"applicant",
       "/apply/profile/references",
       {{"ref_name", "Rita Ref"}, {"ref_type", "castle"}, {"ref_phone", "021 1"}},
       "Type: choose one of landlord, employer, personal, other.",
       "Rita Ref"},
      {"applicant",
       "/apply/profile/references",
       {{"ref_name", "Rita Ref"}, {"ref_email", "rita@"}},
       "Email: enter an e-mail address such as name@example.com.",
       "rita@"},
      {"applicant",
       "/apply/profile/references",
       {{"ref_name", longName}, {"ref_phone", "021 1"}},
       "Name: at most 200 characters, please.",
       "021 1"},
      {"applicant",
       "/apply/profile/references",
       {{"ref_name", "Rita Ref"}, {"ref_phone", "021 1"}, {"ref_notes", std::string(2001, 'x')}},
       "Notes: at most 2000 characters, please.",
       "Rita Ref"},
      // Applicant: applications, co-applicants and shares.
      {"applicant",
       "/apply/applications",
       {{"landlord_email", "lana at example"}, {"notes", "Keen"}},
       "Landlord's e-mail: enter an e-mail address such as name@example.com.",
       "Keen"},
      {"applicant",
       "/apply/applications",
       {{"landlord_email", "lana@example.com"}, {"notes", std::string(10001, 'k')}},
       "Notes: at most 10000 characters, please.",
       "lana@example.com"},
      {"applicant",
       "/apply/applications/" + appID + "/co-applicant",
       {{"full_name", "Cy Co"}, {"email", "cy@"}},
       "Email: enter an e-mail address such as name@example.com.",
       "Cy Co"},
      {"applicant",
       "/apply/applications/" + appID + "/co-applicant",
       {{"full_name", longName}, {"relationship", "Partner"}},
       "Full name: at most 200 characters, please.",
       "Partner"},
      {"applicant",
       "/apply/shares",
       {{"recipient_email", "lana@"}},
       "Landlord's e-mail: enter an e-mail address such as name@example.com.",
       "lana@"},
      {"applicant",
       "/apply/shares",
       {{"recipient_email", "new@example.com"}, {"recipient_name", kBadUTF8}},
       "Recipient name: holds characters that could not be read. Please type it again.",
       "new@example.com"},
      // Tenant: a message to the landlord, a maintenance request, an inspection's sign-off.
      {"tenant",
       "/apply/my-tenancy/message",
       {{"tenancy_id", tenancy}, {"body", std::string(5001, 'w')}},
       "Message: at most 5000 characters, please.",
       std::string(5001, 'w')},
      {"tenant",
       "/apply/my-tenancy/message",
       {{"tenancy_id", tenancy}, {"body", kBadUTF8}},
       "Message: holds characters that could not be read. Please type it again.",
       ""},
      {"tenant",
       "/apply/my-tenancy/message",
       {{"tenancy_id", tenancy}, {"body", std::string("Rent\0paid", 9)}},
       "Message: holds a control character that cannot be stored. Please type it again without it.",
       ""},
      {"tenant",
       "/apply/maintenance",
       {{"tenancy_id", tenancy}, {"title", longShort}, {"description", "Drips"}},
       "Title: at most 200 characters, please.",
       "Drips"},
      {"tenant",
       "/apply/maintenance",
       {{"tenancy_id", tenancy}, {"title", "Tap"}, {"description", std::string(10001, 'd')}},
       "Description: at most 10000 characters, please.",
       "Tap"},
      {"tenant",
       "/apply/maintenance",
       {{"tenancy_id", tenancy}, {"title", "Tap"}, {"description", kBadUTF8}},
       "Description: holds characters that could not be read. Please type it again.",
       "Tap"},
      {"tenant",
       "/apply/maintenance",
       {{"tenancy_id", tenancy}, {"title", "Tap"}, {"description", "Drips\x01"}},
       "Description: holds a control character that cannot be stored. Please type it again without it.",
       "Tap"},
      {"tenant",
       "/apply/maintenance",
       {{"tenancy_id", "castle"}, {"title", "Tap"}, {"description", "Drips"}},
       "Property: choose one from the list.",
       "Drips"},
      {"tenant",
       "/apply/my-tenancy/receipt-pref",
       {{"tenancy_id", tenancy}, {"pref", "castle"}},
       "Receipts: choose one of unset, receive, do_not_receive.",
       ""},
      {"tenant",
       "/apply/inspections/" + insp + "/acknowledge",
       {{"tenant_comment", std::string(1001, 'c')}},
       "Comment: at most 1000 characters, please.",
       std::string(1001, 'c')},
      {"tenant",
       "/apply/inspections/" + insp + "/acknowledge",
       {{"tenant_comment", kBadUTF8}},
       "Comment: holds characters that could not be read. Please type it again.",
       ""},
      // Tradesperson: a quote and a status.
      {"tradie",
       quote,
       {{"amount", "250"}, {"description", std::string(2001, 'q')}},
       "Description: at most 2000 characters, please.",
       "250"},
      {"tradie",
       quote,
       {{"amount", "250"}, {"description", kBadUTF8}},
       "Description: holds characters that could not be read. Please type it again.",
       "250"},
      {"tradie",
       quote,
       {{"amount", "250"}, {"description", "Washer\x1b[2J"}},
       "Description: holds a control character that cannot be stored. Please type it again without it.",
       "250"},
      {"tradie",
       quote,
       {{"amount", "1e9"}, {"description", "Washer"}},
       i18n::T("en", "flash.tradie_quote_amount_invalid"),
       "Washer"},
      {"tradie",
       quote,
       {{"amount", "-5"}, {"description", "Washer"}},
       i18n::T("en", "flash.tradie_quote_amount_invalid"),
       "Washer"},
      {"tradie", status, {{"status", "castle"}}, "Status: choose one of in_progress, completed.", ""},
      {"tradie",
       "/tradie/jobs/" + job + "/invoice",
       {{"amount", "12.5.0"}, {"description", "Call-out"}},
       i18n::T("en", "flash.tradie_invoice_amount_invalid"),
       "Call-out",
       pdf},
      {"tradie",
       "/tradie/jobs/" + job + "/invoice",
       {{"amount", "120"}, {"description", std::string(2001, 'i')}},
       "Description: at most 2000 characters, please.",
       "120",
       pdf},
      // Applicant: a document of a kind not on the list.
      {"applicant",
       "/apply/documents",
       {{"doc_type", "castle"}},
       "Document type: choose one of id_passport, id_licence, proof_income, employment_letter, criminal_record, "
       "drug_test, credit_report, reference_letter, rental_history, cv, other.",
       "",
       docFile},
      // Landlord: the applicant's acceptance into a draft tenancy, decisions, notes, reference cards, shares.
      {"landlord", accept, with(acceptForm, {{"weekly_rent", "1e9"}}),
       "Weekly rent: enter an amount such as 550 or $1,250.50.", "1e9"},
      {"landlord", accept, with(acceptForm, {{"bond_amount", "-5"}}), "Bond cannot be negative.", "-5"},
      {"landlord", accept, with(acceptForm, {{"start_date", "2025-02-30"}}), "Start date: enter a date as YYYY-MM-DD.",
       "2025-02-30"},
      {"landlord", accept, with(acceptForm, {{"tenancy_type", "castle"}}),
       "Tenancy type: choose one of periodic, fixed.", "650"},
      {"landlord", accept, with(acceptForm, {{"property_id", "castle"}}), "Property: choose one from the list.",
       "2600"},
      {"landlord",
       "/app/applicants/" + share + "/status",
       {{"application_id", appID}, {"status", "castle"}},
       "Decision: choose one of reviewing, approved, rejected.",
       ""},
      {"landlord",
       "/app/applicants/" + share + "/status",
       {{"application_id", appID}, {"status", "rejected"}, {"decision_reason", std::string(501, 'r')}},
       "Reason: at most 500 characters, please.",
       std::string(501, 'r')},
      {"landlord",
       "/app/applicants/" + share + "/notes",
       {{"private_notes", std::string(10001, 'p')}},
       "Private notes: at most 10000 characters, please.",
       std::string(10001, 'p')},
      {"landlord",
       "/app/applicants/" + share + "/notes",
       {{"private_notes", kBadUTF8}},
       "Private notes: holds characters that could not be read. Please type it again.",
       ""},
      {"landlord",
       "/app/applicants/" + share + "/notes",
       {{"private_notes", "Good\x7f"}},
       "Private notes: holds a control character that cannot be stored. Please type it again without it.",
       ""},
      {"landlord",
       "/app/applicants/" + annID + "/reference",
       {{"card_type", "prev_landlord"}, {"referee_name", "Rex"}, {"referee_email", "rex@nowhere"}},
       "Referee's e-mail: enter an e-mail address such as name@example.com.",
       "rex@nowhere"},
      {"landlord",
       "/app/applicants/" + annID + "/reference",
       {{"card_type", "castle"}, {"referee_name", "Rex"}},
       "Card: choose a kind of reference check.",
       "Rex"},
      {"landlord",
       "/app/applicants/" + annID + "/reference",
       {{"card_type", "prev_landlord"}, {"referee_name", kBadUTF8}},
       "Referee's name: holds characters that could not be read. Please type it again.",
       ""},
      {"landlord",
       "/app/applicants/invite",
       {{"email", "jo@"}, {"full_name", "Jo Prospect"}, {"consent", "on"}},
       "E-mail: enter an e-mail address such as name@example.com.",
       "Jo Prospect"},
      {"landlord",
       "/app/applicants/invite",
       {{"email", "jo@example.com"}, {"full_name", longName}, {"consent", "on"}},
       "Full name: at most 200 characters, please.",
       "jo@example.com"},
      {"landlord",
       "/app/reference/" + card + "/save",
       {{"notes", std::string(10001, 'o')}},
       "Notes: at most 10000 characters, please.",
       std::string(10001, 'o')},
      {"landlord",
       "/app/reference/" + card + "/save",
       {{"notes", "Called"}, {"q_paid_on_time", kBadUTF8}},
       "Answer: holds characters that could not be read. Please type it again.",
       "Called"},
      {"landlord",
       "/app/settings/shares/create",
       {{"recipient_email", "acc@"}, {"recipient_name", "Acc"}},
       "E-mail: enter an e-mail address such as name@example.com.",
       "acc@"},
      {"landlord",
       "/app/applicants/invite",
       {{"email", "jo@"}, {"full_name", "Jo Prospect"}, {"consent", "on"}},
       "E-mail: enter an e-mail address such as name@example.com.",
       "Jo Prospect"},
      {"landlord",
       "/app/applicants/invite",
       {{"email", "jo@example.com"}, {"full_name", longName}, {"consent", "on"}},
       "Full name: at most 200 characters, please.",
       "jo@example.com"},
      {"landlord",
       "/app/settings/shares/create",
       {{"recipient_email", "acc@example.com"}, {"recipient_name", kBadUTF8}},
       "Name: holds characters that could not be read. Please type it again.",
       "acc@example.com"},
  };
  // The host and the cookie for each kind of account. Tenant and tradesperson use the applicant's
  // host and differ only by cookie; the visitor's empty cookie makes call() send the CSRF cookie
  // alone.
  const std::map<std::string, std::pair<std::string, std::string>> as = {{"applicant", {w.apply, ann}},
                                                                         {"tenant", {w.apply, tia}},
                                                                         {"tradie", {w.apply, fix}},
                                                                         {"landlord", {w.app, lana}},
                                                                         {"visitor", {w.apply, ""}}};
  // Taken once, after the setup. As every case is compared with this same text, a case that writes
  // makes all the later ones fail too: the first failure reported is the one to look at.
  const std::string before = w.snapshot();
  for (const Case& c : cases) {
    // at() throws for an unknown name, where operator[] would not even compile on a const map.
    const auto& [host, cookie] = as.at(c.who);
    // Sign-up is the one form here that also wants the antispam answer. It is solved afresh for
    // each post, so that the refusal comes from the value and not from a missing or used answer.
    const http::Response r =
        w.call("POST", host, c.path, cookie, c.who == "visitor" ? w.withSpam(c.form) : c.form, c.file);
    const std::string what = c.who + " " + c.path + ": " + c.message;
    // Holds for every case, not just the sign-ups: no page may repeat the password, not even
    // inside a form that is drawn again.
    EXPECT_EQ(r.body.find(kPassword), std::string::npos) << what;
    // A wrong status prints the redirect target and the start of the page, which tell a value that
    // was accepted (303) from a refusal for some other reason.
    EXPECT_EQ(r.status, 422) << what << "\n" << r.headers.Get("Location") << "\n" << r.body.substr(0, 400);
    // Compared in escaped form, because messages such as "Landlord's e-mail: ..." hold characters
    // that the page may write as entities.
    EXPECT_NE(r.body.find(html::Escape(c.message)), std::string::npos) << what;
    // Checks the page as a whole, so broken bytes are caught wherever they are repeated: in the
    // field, in the message or in a heading.
    EXPECT_TRUE(input::ValidUTF8(r.body)) << what;
    // The typed text must come back in full, even the notes of 10001 characters; only the failure
    // text is cut, to 40 characters, to stay readable.
    if (!c.typed.empty()) {
      EXPECT_NE(r.body.find(html::Escape(c.typed)), std::string::npos) << what << " typed " << c.typed.substr(0, 40);
    }
    // A refusal must come before any write: a handler that stored half of its form and then
    // answered 422 would pass the checks above and fail here.
    EXPECT_EQ(w.snapshot(), before) << what;
  }

  // The same forms take good values: the refusals above were the values', not the accounts'.
  const struct {
    std::string who, path;
    Fields form;
  } goods[] = {
      {"applicant",
       "/apply/profile/references",
       {{"ref_name", "Rita Ref"}, {"ref_type", "landlord"}, {"ref_email", "Rita@Example.com"}}},
      {"tenant",
       "/apply/maintenance",
       {{"tenancy_id", tenancy}, {"title", "Tap"}, {"description", "Drips"}, {"priority", "castle"}}},
      {"tradie", quote, {{"amount", "250"}, {"description", "Washer"}}},
  };
  // Runs after the refusals because these posts write. Each uses the same account and path as some
  // refused case, so a broken session or a missing record would show here as something other than
  // a redirect.
  for (const auto& g : goods) {
    const auto& [host, cookie] = as.at(g.who);
    const http::Response r = w.call("POST", host, g.path, cookie, g.form);
    EXPECT_EQ(r.status, 303) << g.path << " " << r.body.substr(0, 300);
  }
  EXPECT_EQ(s.one("SELECT ref_type || ' ' || email FROM tenant_references"), "landlord rita@example.com");
  // An unknown priority is reported as normal.
  EXPECT_EQ(s.one("SELECT priority FROM maintenance_requests WHERE title = 'Tap'"), "normal");
  // The amount is typed in dollars and kept in cents: "250" becomes 25000. The refused quotes left
  // no row, so this is the only one.
  EXPECT_EQ(s.one("SELECT amount_cents::text || ' ' || description FROM tradie_quotes"), "25000 Washer");
}

}  // namespace portalinput
}  // namespace handler
