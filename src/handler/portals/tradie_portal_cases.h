// The tradesperson's job portal and the landlord's quote and invoice actions, told once and run on
// SQLite and on PostgreSQL: the e-mail binding (verified, any letter case, two landlords), status
// posts, photos, quotes and invoices with their refusals, and the landlord's panels, decisions,
// payment marks and downloads, another owner answered 404 throughout. A test file defines its Env
// (db(), clock, ownerA, ownerB) before including this.
#pragma once
#include <openssl/sha.h>

#include "antispam/antispam.h"
#include "auth/signed_link.h"
#include "handler/maintenance/tradie_quotes.h"
#include "handler/portals/applicant_auth.h"
#include "handler/portals/applicant_home.h"
#include "handler/portals/tradie_jobs.h"
#include "handler/tenant_portal/tenant_portal_cases.h"
#include "handler/tradies/tradie_invite.h"
#include "handler/tradies/tradies.h"
#include "i18n/i18n.h"
#include "jurisdiction/config.h"
#include "middleware/session_auth.h"
#include "templates/maintenance/maintenance.h"

namespace handler {
namespace tradiecases {

using tenantcases::Fields;
using tenantcases::Page;
using tenantcases::Upload;
using Fn = tenantcases::Fn;

// Runs the job-portal and landlord handlers directly against one seeded database and checks their
// responses, rows and stored files. Each case function builds its own Fixture, adds jobs with
// job(), acts as a tradesperson through list(), post() and upload() or as an owner through
// landlord(), then reads the result back with SQL. State carries from step to step within a case,
// so the order of the steps matters. Several checks count whole tables, so a case needs to start
// without quotes, invoices or photos.
template <class Env>
struct Fixture {
  // Must stay the first member: the initialisers below run in declaration order and insert their
  // rows through it. The address-book entries likewise need the owner ids to be set before them.
  tenantcases::Portal<Env> s;
  std::string a = s.env.ownerA, b = s.env.ownerB;
  // Three profiles that differ in what the binding tests: a verified address that entries carry,
  // an address an entry carries but that is not verified, and a verified address that no entry
  // carries.
  std::string fix = s.profile("fix@x.nz", true, "Fix It");
  std::string unverified = s.profile("late@x.nz", false, "Late");
  std::string other = s.profile("other@x.nz", true, "Other");
  // The same address in two letter cases, one entry for each landlord, so a single profile has
  // jobs from both. The second entry has an empty person's name and a company name, which is what
  // the landlord's panel later shows as "from B Trades Ltd".
  std::string tradieA = tradie(a, "FIX@X.nz", "Fixer A", ""), tradieB = tradie(b, "fix@x.nz", "", "B Trades Ltd");
  std::string lateA = tradie(a, "late@x.nz", "Late", "");
  std::string propA = s.property(a, "12 Main Road", "Christchurch"), propB = s.property(b, "8 Other Road", "Nelson");

  // Gives the first landlord a phone number. No number is set here for the second, so the list can
  // be checked with a phone link and without one.
  Fixture() { s.exec("UPDATE owners SET phone = '021 555 0101' WHERE id = $1::uuid", {a}); }

  // Inserts an address-book entry straight into the table and returns its id. The address is kept
  // in the letter case given; an empty company becomes NULL, while an empty name is stored as an
  // empty string.
  std::string tradie(const std::string& owner, const std::string& email, const std::string& name,
                     const std::string& company) {
    std::string id = runtime::New();
    s.exec(
        "INSERT INTO tradies (id, owner_id, contact_type, full_name, company_name, email) VALUES ($1::uuid, "
        "$2::uuid, 'Plumber', $3, NULLIF($4, ''), $5)",
        {id, owner, name, company, email});
    return id;
  }
  // Inserts a job and returns its id. A larger minutesAgo makes an older job, which is how the
  // cases fix the list's order; an empty tradieID leaves the job unassigned. No tenancy is named,
  // so a tenant shown for such a job has to be found through its property. The description holds a
  // real line break, to check that the list keeps it.
  std::string job(const std::string& owner, const std::string& prop, const std::string& tradieID,
                  const std::string& title, int minutesAgo, const std::string& status = "assigned",
                  const std::string& priority = "normal") {
    std::string id = runtime::New();
    s.exec(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, assigned_tradie_id, title, description, "
        "priority, status, created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, NULLIF($4, '')::uuid, $5, "
        "'Under the sink\nleft side', $6, $7, $8, $8)",
        {id, owner, prop, tradieID, title, priority, status, s.h.clock().Now() - std::chrono::minutes(minutesAgo)});
    return id;
  }
  Page list(const std::string& who) { return s.call(UITradieJobsList, who, "GET", "/tradie/jobs"); }
  // The job id goes into the path and also in as the id parameter, so a malformed id can be given
  // to the handler as easily as a good one.
  Page post(Fn f, const std::string& who, const std::string& job, const std::string& action, const Fields& form) {
    return s.call(f, who, "POST", "/tradie/jobs/" + job + "/" + action, form, {{"id", job}});
  }
  // Builds the request with an empty form first and then turns it into a multipart one;
  // std::nullopt stands for a post without a file. The handler is called directly, so no router
  // reads the id from the path and it has to be passed as a parameter.
  Page upload(Fn f, const std::string& who, const std::string& job, const std::string& action, const Fields& fields,
              const std::optional<Upload>& file) {
    http::Request req =
        tenantcases::multipart(s.request(who, "POST", "/tradie/jobs/" + job + "/" + action, {}, {{"id", job}}), fields,
                               file);
    Page p;
    f(s.h, req, p.res);
    return p;
  }
  // A landlord's request on the application host.
  Page landlord(Fn f, const std::string& owner, const std::string& method, const std::string& path,
                const std::string& id) {
    http::Request req = s.request("", method, path, {}, {{"id", id}});
    // The request is built for no profile, then moved to the application's host and given the
    // owner id in its context. Sign-in is therefore not part of these cases; what they test is the
    // handler's own check of who owns the row.
    req.host = tenantcases::kDomain;
    req.ctx.ownerID = owner;
    Page p;
    f(s.h, req, p.res);
    return p;
  }
};

// The list by the binding rule, and the status posts.
template <class Env>
void jobsAndStatus() {
  Fixture<Env> f;
  auto& s = f.s;
  // The urgent job is the older one and the low-priority job the newer, so the order check below
  // would fail if the list were sorted by priority. The three jobs after them must stay hidden,
  // each for a different reason: completed, assigned to nobody, assigned to another address.
  const std::string older = f.job(f.a, f.propA, f.tradieA, "Leaking tap", 30, "assigned", "urgent");
  const std::string newer = f.job(f.b, f.propB, f.tradieB, "Broken gutter", 10, "reported", "low");
  f.job(f.a, f.propA, f.tradieA, "Done already", 5, "completed");
  f.job(f.a, f.propA, "", "Nobody's", 5);
  f.job(f.a, f.propA, f.lateA, "Late's job", 5);

  auto page = f.list(f.fix);
  ASSERT_EQ(page.res.status, 200);
  // The trailing space in the searched text keeps longer attribute names with the same beginning
  // out of the count, so this counts cards.
  EXPECT_EQ(page.count("data-tradie-job "), 2u);
  const size_t gutter = page.res.body.find("Broken gutter"), tap = page.res.body.find("Leaking tap");
  ASSERT_NE(gutter, std::string::npos);
  ASSERT_NE(tap, std::string::npos);
  EXPECT_LT(gutter, tap);  // newest first
  EXPECT_TRUE(page.has("12 Main Road, Christchurch"));
  EXPECT_TRUE(page.has("Landlord: Lana Lord <a "));
  EXPECT_TRUE(page.has(">021 555 0101</a>"));
  // With no phone number set for this landlord, the e-mail link must follow the name directly,
  // with no empty phone link between them.
  EXPECT_TRUE(page.has("Landlord: Bob Other <a class=\"break-all text-teal-700 underline\" href=\"mailto:"));
  EXPECT_TRUE(page.has("bg-red-100 text-red-700"));
  EXPECT_TRUE(page.has("Under the sink\nleft side"));
  EXPECT_FALSE(page.has("Done already"));
  // The searched text stops before the apostrophe because the page writes it as &#39;. A raw
  // apostrophe would not be found even if the job were listed, and the check would then prove
  // nothing; the next line uses the escaped form for the same reason.
  EXPECT_FALSE(page.has("Nobody"));
  EXPECT_FALSE(page.has("Late&#39;s job"));
  // Both "assigned" and "reported" count as not started, so each of the two cards offers the start
  // button.
  EXPECT_EQ(page.count(">Start job</button>"), 2u);
  // An unverified profile, whose address matches an entry, and another address see nothing.
  for (const std::string& who : {f.unverified, f.other}) {
    auto none = f.list(who);
    EXPECT_EQ(none.res.status, 200);
    EXPECT_TRUE(none.has("You have no open jobs right now.")) << who;
    EXPECT_EQ(none.count("data-tradie-job "), 0u);
  }
  // Without a signed-in profile the list redirects to the login page, which carries the way back.
  // An id that belongs to no profile is a different case: it gives a 500 and not an empty list.
  EXPECT_EQ(f.list("").location(), "/apply/login?next=/tradie/jobs");
  EXPECT_EQ(f.list(runtime::New()).res.status, 500);

  // Status posts: the two words, trimmed; another profile's, a malformed id and a closed job 404.
  struct Case {
    std::string who, job, status;
    int code;
    std::string location;
  } cases[] = {
      {f.fix, older, " in_progress ", 303, "/tradie/jobs?flash=flash.status_updated"},
      {f.fix, older, "cancelled", 422, ""},
      {f.fix, older, "", 422, ""},
      {f.other, newer, "in_progress", 404, ""},
      {f.unverified, newer, "in_progress", 404, ""},
      {f.fix, newer.substr(1), "in_progress", 404, ""},
      {f.fix, newer + "0", "in_progress", 404, ""},
      {f.fix, "g" + newer.substr(1), "in_progress", 404, ""},
  };
  // The rows run in order on the same two jobs. The first one starts the older job; the later ones
  // must change nothing, which the two status reads after the loop confirm. The malformed ids are
  // one character too short, one too long, and of the right length with a letter that is not
  // hexadecimal; each must end as 404 and not as a database error.
  for (const auto& c : cases) {
    auto r = f.post(UITradieJobStatus, c.who, c.job, "status", {{"status", c.status}});
    EXPECT_EQ(r.res.status, c.code) << c.status << " " << c.job;
    if (!c.location.empty()) {
      EXPECT_EQ(r.location(), c.location) << c.status;
    }
    // A refused status: the list again with the message by the job.
    if (c.code == 422) {
      // An empty status and an unknown word get different messages: the first says just that it is
      // invalid, the second names the two words that are accepted.
      EXPECT_TRUE(r.has(c.status.empty() ? ">Invalid status<" : ">Status: choose one of in_progress, completed.<"))
          << c.status;
    }
  }
  EXPECT_EQ(s.one("SELECT status FROM maintenance_requests WHERE id = $1::uuid", {older}), "in_progress");
  EXPECT_EQ(s.one("SELECT status FROM maintenance_requests WHERE id = $1::uuid", {newer}), "reported");
  auto started = f.list(f.fix);
  EXPECT_EQ(started.count(">Mark complete</button>"), 1u);
  EXPECT_EQ(started.count(">Start job</button>"), 1u);
  // Upper-case ids are the same job; completing stamps completed_at and the job leaves the list.
  std::string upper = older;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(f.post(UITradieJobStatus, f.fix, upper, "status", {{"status", "completed"}}).location(),
            "/tradie/jobs?flash=flash.status_updated");
  // The time is reduced to a word in SQL, so the check needs no exact completion time.
  EXPECT_EQ(s.one("SELECT status || '|' || CASE WHEN completed_at IS NULL THEN 'open' ELSE 'stamped' END FROM "
                  "maintenance_requests WHERE id = $1::uuid",
                  {older}),
            "completed|stamped");
  EXPECT_FALSE(f.list(f.fix).has("Leaking tap"));
  // A completed job is not reopened from a stale page.
  EXPECT_EQ(f.post(UITradieJobStatus, f.fix, older, "status", {{"status", "in_progress"}}).res.status, 404);
  // Reassigning the job to somebody else takes it away at once.
  s.exec("UPDATE maintenance_requests SET assigned_tradie_id = $2::uuid WHERE id = $1::uuid", {newer, f.lateA});
  // One job is completed and the other reassigned by now, so the list is empty although the
  // profile and its entries are unchanged.
  EXPECT_EQ(f.list(f.fix).count("data-tradie-job "), 0u);
  EXPECT_EQ(f.post(UITradieJobStatus, f.fix, newer, "status", {{"status", "in_progress"}}).res.status, 404);
  // The flash of the list shows catalogue keys only.
  EXPECT_TRUE(
      s.call(UITradieJobsList, f.fix, "GET", "/tradie/jobs?flash=ERR:flash.invalid_status").has("Invalid status"));
  EXPECT_FALSE(s.call(UITradieJobsList, f.fix, "GET", "/tradie/jobs?flash=Pay+here").has("Pay here"));

  // The landlord's address book decides as it is saved: an entry made with the address in its own
  // letter case binds its job, and an edit of the address takes the job away and gives it back.
  auto save = [&](Fn fn, const std::string& entry, const std::string& email) {
    // An empty entry id posts to the create path without an id parameter; otherwise the entry's
    // update path is used. The type and the name stay the same on each call, so the e-mail address
    // is what the edits change.
    http::Request req = s.request("", "POST", entry.empty() ? "/app/tradies" : "/app/tradies/" + entry,
                                  {{"contact_type_select", "Electrician"}, {"full_name", "Sparky"}, {"email", email}},
                                  entry.empty() ? Fields{} : Fields{{"id", entry}});
    req.host = tenantcases::kDomain;
    req.ctx.ownerID = f.a;
    Page p;
    fn(s.h, req, p.res);
    return p.res.status;
  };
  ASSERT_EQ(save(UITradieCreate, "", "Fix@X.NZ"), 303);
  const std::string sparky = s.one("SELECT id::text FROM tradies WHERE full_name = 'Sparky'");
  // The job is assigned once and not touched again. Whatever changes in the list below comes from
  // the entry's address, which shows that the binding is worked out at each read and not stored on
  // the job.
  f.job(f.a, f.propA, sparky, "Rewire the shed", 1);
  const struct {
    std::string email;
    bool listed;
  } edits[] = {{"sparky@x.nz", false}, {"fIX@x.nz", true}, {"", false}, {"FIX@X.nz", true}};
  EXPECT_TRUE(f.list(f.fix).has("Rewire the shed"));
  // Each row starts from the state the previous one left: the job goes away, comes back, goes away
  // with the address cleared, and comes back in a third spelling. An empty address must match no
  // profile.
  for (const auto& e : edits) {
    ASSERT_EQ(save(UITradieUpdate, sparky, e.email), 303) << e.email;
    EXPECT_EQ(f.list(f.fix).has("Rewire the shed"), e.listed) << e.email;
  }
}

// Photos through the maintenance photo pipeline, shown on the landlord's request.
template <class Env>
void photos() {
  Fixture<Env> f;
  auto& s = f.s;
  const std::string j = f.job(f.a, f.propA, f.tradieA, "Leaking tap", 30);
  // Larger than the pipeline keeps: 2000 by 1000 is scaled by 0.64 to 1280 by 640, keeping its
  // proportions, as the size check below expects.
  const std::string png = documents::testimages::Png(2000, 1000, false);
  auto r = f.upload(UITradieJobPhoto, f.fix, j, "photo", {}, Upload{"photo", "pics/after.png", "image/png", png});
  EXPECT_EQ(r.location(), "/tradie/jobs?flash=flash.photo_uploaded");
  const std::string key = s.one("SELECT s3_key FROM maintenance_request_photos");
  // The object is filed under the landlord's id, not the uploader's. The folder "pics/" in the
  // sent file name is dropped and the last part is kept.
  EXPECT_THAT(key, ::testing::StartsWith(f.a + "/docs/"));
  EXPECT_THAT(key, ::testing::EndsWith("/after.png"));
  // The row belongs to the landlord, while the profile is recorded as the uploader in the role
  // "tradie". The type is image/jpeg although the name still ends in .png, because the picture is
  // stored re-encoded; the size below is therefore read as a JPEG.
  EXPECT_EQ(s.one("SELECT content_type || '|' || uploader_role || '|' || uploaded_by_profile_id::text || '|' || "
                  "owner_id::text FROM maintenance_request_photos"),
            "image/jpeg|tradie|" + f.fix + "|" + f.a);
  auto size = documents::readImageSize(s.docs.GetObject(key), "image/jpeg");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1280);
  EXPECT_EQ(size->height, 640);
  struct Case {
    std::string who;
    std::optional<Upload> file;
    int code;
    std::string location;
  } cases[] = {
      {f.fix, Upload{"photo", "bill.pdf", "application/pdf", "%PDF-1.4\n%%EOF\n"}, 303,
       "/tradie/jobs?flash=ERR:flash.images_only"},
      {f.fix, std::nullopt, 303, "/tradie/jobs?flash=ERR:flash.could_not_read_file"},
      {f.fix, Upload{"photo", "big.jpg", "image/jpeg", std::string(kMaintPhotoBytes + 1, 'x')}, 303,
       "/tradie/jobs?flash=ERR:flash.maint_photo_too_large"},
      {f.other, Upload{"photo", "x.png", "image/png", documents::testimages::Png(40, 30, false)}, 404, ""},
      {f.unverified, Upload{"photo", "x.png", "image/png", documents::testimages::Png(40, 30, false)}, 404, ""},
  };
  // Two kinds of refusal: a bad file on the profile's own job goes back to the list with an error
  // flash, whereas a job that is not the profile's gives 404 even with a good picture. The
  // oversized file is one byte over kMaintPhotoBytes.
  for (const auto& c : cases) {
    auto p = f.upload(UITradieJobPhoto, c.who, j, "photo", {}, c.file);
    EXPECT_EQ(p.res.status, c.code) << c.location;
    if (!c.location.empty()) {
      EXPECT_EQ(p.location(), c.location);
    }
  }
  // Still the one row and the one object of the accepted upload, so a refused post leaves neither
  // a row without a file nor a file without a row.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM maintenance_request_photos"), "1");
  EXPECT_EQ(s.docs.objects.size(), 1u);
  // The landlord's request page shows it.
  auto edit = f.landlord(UIMaintenanceEdit, f.a, "GET", "/app/maintenance/" + j + "/edit", j);
  EXPECT_EQ(edit.count("data-maint-photo"), 1u);
}

// Quote amounts and the binding of the quote post.
template <class Env>
void quotes() {
  Fixture<Env> f;
  auto& s = f.s;
  const std::string j = f.job(f.a, f.propA, f.tradieA, "Leaking tap", 30);
  // Each typed amount with the flash it must give. "$1,250.5" is read as 125050 cents, and
  // "10.129" is refused, not rounded. "999,999.99" is 99999999 cents, exactly
  // kTradieAmountMaxCents, while "1,000,000" is one cent more and refused. The twenty-digit number
  // does not fit in 64 bits and must be refused, not wrapped to a small amount. Blanks alone count
  // as a missing amount, a lone "$" as an invalid one.
  const std::pair<std::string, std::string> amounts[] = {
      {"$1,250.5", "flash.tradie_quote_submitted"},
      {"10.13", "flash.tradie_quote_submitted"},
      {"10.129", "ERR:flash.tradie_quote_amount_invalid"},
      {"999,999.99", "flash.tradie_quote_submitted"},
      {"", "ERR:flash.tradie_quote_amount_required"},
      {"   ", "ERR:flash.tradie_quote_amount_required"},
      {"10.", "ERR:flash.tradie_quote_amount_invalid"},
      {".50", "ERR:flash.tradie_quote_amount_invalid"},
      {"-5", "ERR:flash.tradie_quote_amount_invalid"},
      {"0.00", "ERR:flash.tradie_quote_amount_invalid"},
      {"$", "ERR:flash.tradie_quote_amount_invalid"},
      {"1e3", "ERR:flash.tradie_quote_amount_invalid"},
      {"1,000,000", "ERR:flash.tradie_quote_amount_invalid"},
      {"99999999999999999999", "ERR:flash.tradie_quote_amount_invalid"},
  };
  for (const auto& [amount, flash] : amounts) {
    // The description is sent with blanks around it; it must come back trimmed both in the refused
    // form and in the stored row.
    auto p = f.post(UITradieJobQuote, f.fix, j, "quote", {{"amount", amount}, {"description", "  Parts and labour  "}});
    if (flash.rfind("ERR:", 0) == 0) {
      // Refused: the list again (422) with the quote form open, its message and what was typed.
      EXPECT_EQ(p.res.status, 422) << amount;
      EXPECT_TRUE(p.has(html::Escape(i18n::T("en", flash.substr(4))))) << amount;
      EXPECT_TRUE(p.has("value=\"Parts and labour\"")) << amount;
    } else {
      EXPECT_EQ(p.location(), "/tradie/jobs?flash=" + flash) << amount;
    }
  }
  // Three rows for the three accepted amounts, so no refused one was saved. The inner ORDER BY
  // puts the amounts in a fixed order before they are joined into one text.
  EXPECT_EQ(s.one("SELECT string_agg(amount_cents::text || ':' || status, ',') FROM (SELECT amount_cents, status "
                  "FROM tradie_quotes ORDER BY amount_cents) q"),
            "1013:submitted,125050:submitted,99999999:submitted");
  // A quote records three parties: the landlord as its owner, the address-book entry the job is
  // assigned to, and the profile that sent it.
  EXPECT_EQ(s.one("SELECT owner_id::text || '|' || tradie_id::text || '|' || uploader_profile_id::text || '|' || "
                  "description FROM tradie_quotes WHERE amount_cents = 1013"),
            f.a + "|" + f.tradieA + "|" + f.fix + "|Parts and labour");
  // The amount is a valid one, so the 404 can come from the binding alone.
  for (const std::string& who : {f.other, f.unverified})
    EXPECT_EQ(f.post(UITradieJobQuote, who, j, "quote", {{"amount", "50"}}).res.status, 404);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tradie_quotes"), "3");
}

// Invoice files: 12 MiB exactly, sniffed PDF or image, refused before anything is stored.
template <class Env>
void invoices() {
  Fixture<Env> f;
  auto& s = f.s;
  const std::string j = f.job(f.a, f.propA, f.tradieA, "Leaking tap", 30);
  // A PDF header padded with blanks to exactly 12,582,912 bytes, the largest size taken. The same
  // text with one more blank is the file that must be refused as too large.
  std::string pdf = "%PDF-1.4\n";
  pdf.resize(kTradieInvoiceBytes, ' ');
  struct Case {
    std::string who, amount;
    std::optional<Upload> file;
    int code;
    std::string flash;
  } cases[] = {
      {f.fix, "abc", Upload{"invoice", "inv.pdf", "application/pdf", pdf}, 422,
       "ERR:flash.tradie_invoice_amount_invalid"},
      {f.fix, "", Upload{"invoice", "inv.pdf", "application/pdf", pdf}, 422,
       "ERR:flash.tradie_invoice_amount_required"},
      {f.fix, "250", std::nullopt, 303, "ERR:flash.could_not_read_file"},
      {f.fix, "250", Upload{"invoice", "inv.pdf", "application/pdf", pdf + " "}, 303, "ERR:flash.file_too_large"},
      {f.fix, "250", Upload{"invoice", "notes.txt", "text/plain", "just words"}, 303,
       "ERR:flash.tradie_invoice_bad_type"},
      {f.fix, "250", Upload{"invoice", "page.pdf", "application/pdf", "<html><script>1</script>"}, 303,
       "ERR:flash.tradie_invoice_bad_type"},
      {f.other, "250", Upload{"invoice", "inv.pdf", "application/pdf", pdf}, 404, ""},
      {f.fix, "1,234.56", Upload{"invoice", "docs/Inv 7.pdf", "application/pdf", pdf}, 303,
       "flash.tradie_invoice_uploaded"},
      {f.fix, "19.99", Upload{"invoice", "..", "image/gif", "GIF89a" + std::string(40, '\0')}, 303,
       "flash.tradie_invoice_uploaded"},
  };
  // A bad amount shows the list again with 422 and keeps what was typed; a bad file redirects with
  // an error flash. The HTML page sent as "page.pdf" with a PDF content type is refused, because
  // the type is taken from the bytes and not from what the sender declares. The last two rows are
  // accepted, with a folder in one name and ".." as the other.
  for (const auto& c : cases) {
    auto p =
        f.upload(UITradieJobInvoice, c.who, j, "invoice", {{"amount", c.amount}, {"description", "Call-out"}}, c.file);
    EXPECT_EQ(p.res.status, c.code) << c.flash;
    if (c.code == 422) {
      EXPECT_TRUE(p.has(html::Escape(i18n::T("en", c.flash.substr(4))))) << c.flash;
      EXPECT_TRUE(p.has("value=\"Call-out\"")) << c.flash;
    } else if (!c.flash.empty()) {
      EXPECT_EQ(p.location(), "/tradie/jobs?flash=" + c.flash);
    }
  }
  // "docs/Inv 7.pdf" is stored as "Inv 7.pdf", and "..", which leaves no usable name, becomes
  // "invoice".
  EXPECT_EQ(s.one("SELECT string_agg(amount_cents::text || ':' || status || ':' || document_filename, ',') FROM "
                  "(SELECT * FROM tradie_invoices ORDER BY amount_cents) i"),
            "1999:submitted:invoice,123456:submitted:Inv 7.pdf");
  // The key is the landlord's id, then "docs", then the invoice's own id, so two invoices with the
  // same file name do not share an object.
  const std::string key = s.one("SELECT document_key FROM tradie_invoices WHERE amount_cents = 123456");
  EXPECT_THAT(key, ::testing::StartsWith(f.a + "/docs/" +
                                         s.one("SELECT id::text FROM tradie_invoices WHERE "
                                               "amount_cents = 123456") +
                                         "/"));
  // Two objects for the two accepted invoices: the refusals above stored no file. The larger one
  // is read back at its full size.
  EXPECT_EQ(s.docs.objects.size(), 2u);
  EXPECT_EQ(s.docs.GetObject(key).size(), kTradieInvoiceBytes);
}

// The landlord's panels, decisions, payment marks and downloads; another owner and the
// self-hosted edition.
template <class Env>
void landlordActions() {
  Fixture<Env> f;
  auto& s = f.s;
  const std::string j = f.job(f.a, f.propA, f.tradieA, "Leaking tap", 30);
  const std::string jb = f.job(f.b, f.propB, f.tradieB, "Broken gutter", 20);
  auto edit = [&](const std::string& owner, const std::string& id) {
    return f.landlord(UIMaintenanceEdit, owner, "GET", "/app/maintenance/" + id + "/edit", id);
  };
  // With no quote or invoice yet, the landlord's page leaves both panels out; it does not show
  // them empty.
  EXPECT_FALSE(edit(f.a, j).has("Quotes from the tradie"));
  EXPECT_FALSE(edit(f.a, j).has("Invoices from the tradie"));
  // Taken before the clock moves, so this is the time of the first quote and can be looked for on
  // the page below.
  const auto firstQuoteAt = s.env.clock.Now();
  // The clock moves a minute after each quote, so the two have different times and "newest first"
  // has one right answer. The description holds a tag, to check that the page escapes it.
  for (const std::string amount : {"250", "300"}) {
    f.post(UITradieJobQuote, f.fix, j, "quote", {{"amount", amount}, {"description", "Washer <b>"}});
    s.env.clock.Advance(std::chrono::minutes(1));
  }
  f.post(UITradieJobQuote, f.fix, jb, "quote", {{"amount", "99"}});
  f.upload(UITradieJobInvoice, f.fix, j, "invoice", {{"amount", "250"}},
           Upload{"invoice", "inv-7.pdf", "application/pdf", "%PDF-1.4\n%%EOF\n"});
  // The posts answer with a redirect that carries no id, so the rows are found by amount; each
  // amount is used by just one quote.
  const std::string q1 = s.one("SELECT id::text FROM tradie_quotes WHERE amount_cents = 25000");
  const std::string q2 = s.one("SELECT id::text FROM tradie_quotes WHERE amount_cents = 30000");
  const std::string qb = s.one("SELECT id::text FROM tradie_quotes WHERE amount_cents = 9900");
  const std::string inv = s.one("SELECT id::text FROM tradie_invoices");

  auto page = edit(f.a, j);
  EXPECT_EQ(page.count("data-quote "), 2u);
  // The invoice is also for $250, and the search finds the first place where it appears. The check
  // therefore also needs the quotes to stand above the invoices on the page.
  EXPECT_LT(page.res.body.find("$300"), page.res.body.find("$250"));  // newest first
  EXPECT_EQ(page.count("Awaiting your decision"), 2u);
  EXPECT_EQ(page.count(">Accept quote</button>"), 2u);
  EXPECT_EQ(page.count(">Decline</button>"), 2u);
  EXPECT_TRUE(page.has("from Fixer A"));
  // Its time is the property's wall-clock time (New Zealand), not UTC.
  const auto nz = jurisdiction::GetByCode("NZ").Location();
  EXPECT_TRUE(page.has(html::tradieSubmittedAt(firstQuoteAt, nz))) << html::tradieSubmittedAt(firstQuoteAt, nz);
  // The same moment written in UTC must not appear. New Zealand is 12 or 13 hours ahead, so the
  // two texts cannot be the same.
  EXPECT_FALSE(page.has(html::tradieSubmittedAt(firstQuoteAt, jurisdiction::Zone())));
  EXPECT_TRUE(page.has("Washer &lt;b&gt;"));
  EXPECT_TRUE(page.has("/app/maintenance/invoices/" + inv + "/download"));
  EXPECT_EQ(page.count(">Mark paid</button>"), 1u);
  EXPECT_FALSE(page.has("$99"));

  auto act = [&](Fn fn, const std::string& owner, const std::string& path, const std::string& id) {
    return f.landlord(fn, owner, "POST", path, id);
  };
  // Each action returns to the edit page of the maintenance request, although the post names just
  // the quote or the invoice; the handler has to find the request from that row.
  const std::string back = "/app/maintenance/" + j + "/edit?flash=";
  EXPECT_EQ(act(UIMaintenanceQuoteAccept, f.a, "/app/maintenance/quotes/" + q1 + "/accept", q1).location(),
            back + "flash.tradie_quote_accepted");
  // A decision is final: accepting again and declining afterwards both report no change, and the
  // status stays "accepted". The path is shortened from here on, since the handler is called
  // directly with the id.
  EXPECT_EQ(act(UIMaintenanceQuoteAccept, f.a, "/accept", q1).location(), back + "flash.tradie_quote_no_change");
  EXPECT_EQ(act(UIMaintenanceQuoteDecline, f.a, "/decline", q1).location(), back + "flash.tradie_quote_no_change");
  EXPECT_EQ(act(UIMaintenanceQuoteDecline, f.a, "/decline", q2).location(), back + "flash.tradie_quote_declined");
  // A plus sign marks a quote whose decision time is set. The owner filter leaves out the other
  // landlord's quote, which is still undecided.
  EXPECT_EQ(s.one("SELECT string_agg(status || CASE WHEN decided_at IS NULL THEN '' ELSE '+' END, ',') FROM (SELECT "
                  "status, decided_at FROM tradie_quotes WHERE owner_id = $1::uuid ORDER BY amount_cents) q",
                  {f.a}),
            "accepted+,declined+");
  page = edit(f.a, j);
  EXPECT_TRUE(page.has(">Accepted</span>"));
  EXPECT_TRUE(page.has(">Declined</span>"));
  EXPECT_EQ(page.count(">Accept quote</button>"), 0u);

  EXPECT_EQ(act(UIMaintenanceInvoiceMarkPaid, f.a, "/mark-paid", inv).location(),
            back + "flash.tradie_invoice_marked_paid");
  // The payment time is kept and the clock moved five minutes before the second post. If marking
  // twice wrote the time again, the comparison below would show it.
  const std::string paidAt = s.one("SELECT paid_at::text FROM tradie_invoices");
  s.env.clock.Advance(std::chrono::minutes(5));
  EXPECT_EQ(act(UIMaintenanceInvoiceMarkPaid, f.a, "/mark-paid", inv).location(),
            back + "flash.tradie_invoice_already_paid");
  EXPECT_EQ(s.one("SELECT paid_at::text FROM tradie_invoices"), paidAt);
  page = edit(f.a, j);
  EXPECT_TRUE(page.has(">Paid</span>"));
  EXPECT_EQ(page.count(">Mark paid</button>"), 0u);

  auto dl = f.landlord(UIMaintenanceInvoiceDownload, f.a, "GET", "/download", inv);
  EXPECT_EQ(dl.res.status, 200);
  EXPECT_EQ(dl.res.headers.Get("Content-Type"), "application/pdf");
  // The name is sent twice, in the plain form and in the UTF-8 form with its encoding named.
  // "inline" lets the browser show the PDF in place.
  EXPECT_EQ(dl.res.headers.Get("Content-Disposition"), "inline; filename=\"inv-7.pdf\"; filename*=UTF-8''inv-7.pdf");
  EXPECT_EQ(dl.res.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(dl.res.body, "%PDF-1.4\n%%EOF\n");
  // A stored file that is not a PDF or a picture downloads as an attachment of no type; an empty
  // name is "invoice" with the key's extension.
  const std::string html = runtime::New(), htmlKey = f.a + "/docs/" + html + "/x.html";
  // Put into the store directly, because the invoice post refuses such a file. It is stored as
  // text/html, yet must be sent as a plain download so that its script does not run as a page of
  // the application.
  s.docs.PutObject(htmlKey, "text/html", "<html><script>alert(1)</script></html>");
  s.exec(
      "INSERT INTO tradie_invoices (id, owner_id, maintenance_request_id, tradie_id, uploader_profile_id, "
      "amount_cents, document_key, document_filename) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::uuid, 100, "
      "$6, '')",
      {html, f.a, j, f.tradieA, f.fix, htmlKey});
  dl = f.landlord(UIMaintenanceInvoiceDownload, f.a, "GET", "/download", html);
  EXPECT_EQ(dl.res.headers.Get("Content-Type"), "application/octet-stream");
  EXPECT_EQ(dl.res.headers.Get("Content-Disposition"),
            "attachment; filename=\"invoice.html\"; filename*=UTF-8''invoice.html");

  // Owner B reaches none of A's quotes and invoices, and A none of B's.
  struct Other {
    Fn fn;
    std::string owner, id;
  } others[] = {
      {UIMaintenanceQuoteAccept, f.b, q2},      {UIMaintenanceQuoteDecline, f.b, q1},
      {UIMaintenanceInvoiceMarkPaid, f.b, inv}, {UIMaintenanceInvoiceDownload, f.b, inv},
      {UIMaintenanceQuoteAccept, f.a, qb},      {UIMaintenanceQuoteAccept, f.a, "not-an-id"},
  };
  // Quotes and an invoice that are already decided or paid still give another owner 404 and not
  // "no change", so the answer does not reveal that they exist. A text that is not an id at all
  // gets the same answer.
  for (const auto& o : others) EXPECT_EQ(act(o.fn, o.owner, "/x", o.id).res.status, 404) << o.id;
  EXPECT_EQ(s.one("SELECT status FROM tradie_quotes WHERE id = $1::uuid", {qb}), "submitted");
  EXPECT_FALSE(edit(f.b, jb).has("$250"));
  EXPECT_TRUE(edit(f.b, jb).has("from B Trades Ltd"));

  // The self-hosted edition shows no panel.
  s.cfg.AppEnv = "self-hosted";
  // The quotes and invoices are still in the database; the edition alone hides the panels. The
  // setting is not put back, so checks that need the cloud edition belong above this point.
  EXPECT_FALSE(edit(f.a, j).has("Quotes from the tradie"));
  EXPECT_FALSE(edit(f.a, j).has("Invoices from the tradie"));
}

// A tradesperson's own account: the invitation's sign-up link fills in and proves the address,
// asks nothing of an applicant's profile, signs in and leads to the jobs, which name the landlord
// and the tenant to call; the portal's home and menu are the jobs'.
template <class Env>
void tradieAccounts() {
  Fixture<Env> f;
  auto& s = f.s;
  // With no minimum age, a form can be posted as soon as its challenge is solved, without waiting.
  antispam::SetMinAge(std::chrono::milliseconds(0));
  const std::string secret = s.h.cfg().SecretKey;
  // A job at a let property: the tenant to arrange access with.
  const std::string tia = s.tenant(f.a, "tia@example.com");
  s.exec("UPDATE tenants SET phone = '022 333 4444' WHERE id = $1::uuid", {tia});
  // The job added below names no tenancy, so its tenant must be found as the current one of the
  // property.
  s.tenancy(f.a, f.propA, {tia});
  const std::string newTradie = f.tradie(f.a, "New.Tradie@X.nz", "Nia New", "");
  f.job(f.a, f.propA, newTradie, "Fix the fence", 5);

  // Solves the sign-up form's proof of work. It takes a fresh challenge and counts n up until the
  // SHA-256 of "token:n" begins with two zero bytes, which takes about 65,536 tries on average,
  // then returns both form fields. It is called for every sign-up, so no challenge is used twice.
  auto spam = [&] {
    const std::string tok = antispam::Challenge(secret, s.h.clock());
    for (long n = 0;; ++n) {
      const std::string text = tok + ":" + std::to_string(n);
      unsigned char d[SHA256_DIGEST_LENGTH];
      SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
      if (d[0] == 0 && d[1] == 0) return Fields{{"_tok", tok}, {"_pow", std::to_string(n)}};
    }
  };
  // The posted e-mail address is deliberately a different one from the invitation's. The account
  // must take its address from the token, and a later count checks that no profile was made for
  // the posted one.
  auto signUp = [&](const std::string& token, const std::string& password) {
    Fields form = {{"token", token},
                   {"full_name", "Nia New"},
                   {"password", password},
                   {"confirm_password", password},
                   {"email", "someone.else@x.nz"}};
    for (auto& kv : spam()) form.push_back(kv);
    return s.call(UITradieRegister, "", "POST", "/tradie/register", form);
  };
  // The address is given with blanks around it and in mixed case. The link must lead to the
  // applicant host, where the job portal is served.
  const std::string link = tradieSignUpLink(s.h.cfg(), " New.Tradie@X.nz ", "Nia New", s.h.clock());
  ASSERT_EQ(link.rfind("https://apply." + tenantcases::kDomain + "/tradie/register?token=", 0), 0u) << link;
  const std::string token = tradieInviteToken(secret, "New.Tradie@X.nz", "Nia New", s.h.clock());

  // The form: the invited address filled and not editable, no applicant's questions.
  auto page = s.call(UITradieRegisterPage, "", "GET", "/tradie/register?token=" + http::QueryEscape(token));
  ASSERT_EQ(page.res.status, 200);
  // The field is shown for reading and has no name attribute, so a browser does not send it with
  // the form.
  EXPECT_TRUE(page.has("id=\"email\" readonly aria-describedby=\"email-note\" value=\"new.tradie@x.nz\""));
  EXPECT_FALSE(page.has("name=\"email\""));  // the address is never taken from the form
  EXPECT_TRUE(page.has("value=\"Nia New\""));
  EXPECT_TRUE(page.has("Job portal for tradespeople"));
  for (const char* asked : {"Tenant Rental Profile", "date_of_birth", "Date of birth", "income", "passport"})
    EXPECT_FALSE(page.has(asked)) << asked;
  // No token, a forged one, an applicant's kind of token: no form, and nothing is written.
  for (const std::string& bad :
       {std::string(), token + "x", auth::pmSignedToken(secret, "prefill:new.tradie@x.nz|N", 60, s.h.clock())}) {
    // The third token is properly signed with the same key but made for another purpose, so a good
    // signature alone must not open the form. The sign-up post is tried with each token as well,
    // with an acceptable password, because hiding the form would not stop a direct post.
    auto none = s.call(UITradieRegisterPage, "", "GET", "/tradie/register?token=" + http::QueryEscape(bad));
    EXPECT_TRUE(none.has("data-tradie-no-invite")) << bad;
    EXPECT_FALSE(none.has("name=\"password\""));
    EXPECT_TRUE(signUp(bad, "Copper pipe 42").has("data-tradie-no-invite"));
  }
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles WHERE lower(email) = 'new.tradie@x.nz'"), "0");
  // A refused password does not use up the invitation: the same token succeeds in the next
  // sign-up.
  EXPECT_TRUE(signUp(token, "short").has("role=\"alert\""));

  // Signed up: the invitation's address, confirmed, a tradesperson's account, signed in, to the jobs.
  auto made = signUp(token, "Copper pipe 42");
  EXPECT_EQ(made.location(), "/tradie/jobs");
  // The answer that creates the account also sets the session cookie, so no separate login is
  // needed before the jobs.
  EXPECT_NE(made.res.headers.Get("Set-Cookie").find("tb_applicant="), std::string::npos);
  const std::string nia = s.one("SELECT id::text FROM tenant_profiles WHERE email = 'new.tradie@x.nz'");
  EXPECT_EQ(s.one("SELECT account_kind FROM tenant_profiles WHERE id = $1::uuid", {nia}), "tradie");
  EXPECT_NE(s.one("SELECT email_verified_at::text FROM tenant_profiles WHERE id = $1::uuid", {nia}), "NULL");
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles WHERE email = 'someone.else@x.nz'"), "0");
  // Again with another password: refused, the account unchanged.
  EXPECT_TRUE(signUp(token, "Other pass 99!").has("already exists"));
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenant_profiles WHERE lower(email) = 'new.tradie@x.nz'"), "1");

  // The jobs: the landlord's and the tenant's contacts on the card.
  auto jobs = f.list(nia);
  ASSERT_EQ(jobs.res.status, 200);
  EXPECT_TRUE(jobs.has("Fix the fence"));
  EXPECT_TRUE(jobs.has("Tenant: Tia <a class=\"text-teal-700 underline\" href=\"tel:022 333 4444\">022 333 4444</a>"));
  EXPECT_TRUE(jobs.has("href=\"mailto:tia@example.com\""));
  EXPECT_TRUE(jobs.has("href=\"mailto:" + s.one("SELECT email FROM owners WHERE id = $1::uuid", {f.a}) + "\""));
  // A property let to nobody names no tenant.
  auto other = f.list(f.fix);
  EXPECT_TRUE(!other.has("Broken") || !other.has("data-job-tenant"));

  // Home and menu: the applicant's dashboard leads a tradesperson to the jobs; the frame's menu is theirs.
  http::Request home = s.request(nia, "GET", "/apply/dashboard", {}, {});
  // The handlers are called without the middleware that normally runs before them, so the
  // signed-in profile is loaded into the request by hand. The dashboard's redirect and the menu
  // both depend on the kind of account.
  ASSERT_TRUE(middleware::LoadSignedInProfile(*s.h.DB, home.ctx, nia));
  http::Response went;
  UIApplicantDashboard(s.h, home, went);
  EXPECT_EQ(went.headers.Get("Location"), "/tradie/jobs");
  http::Request framed = s.request(nia, "GET", "/tradie/jobs", {}, {});
  ASSERT_TRUE(middleware::LoadSignedInProfile(*s.h.DB, framed.ctx, nia));
  http::Response frame;
  UITradieJobsList(s.h, framed, frame);
  EXPECT_EQ(frame.body.find("href=\"/apply/profile\""), std::string::npos);
  EXPECT_EQ(frame.body.find("/apply/completeness"), std::string::npos);
  EXPECT_EQ(portalHome("tradie"), "/tradie/jobs");
  EXPECT_EQ(portalHome("applicant"), "/apply/dashboard");
}

}  // namespace tradiecases
}  // namespace handler
