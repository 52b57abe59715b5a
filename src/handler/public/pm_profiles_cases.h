// Public property-manager profiles, told once and run on SQLite and on PostgreSQL: the page and its
// redirects, metadata and view counter; the e-mail-confirmed enquiry, its release and consent; the
// claim and its one-winner verification; the opt-out and its mailed link; the operator's removal
// link; the claimed profile's editor and logo. Mail goes to a real SMTP server on loopback. A test
// file defines its Env (db(), clock) before including this.
#pragma once
#include <nlohmann/json.hpp>

#include <thread>

#include "auth/signed_link.h"
#include "documents/images.h"
#include "documents/testimages.h"
#include "handler/pm/profile_edit.h"
#include "handler/portals/applicant_auth_cases.h"
#include "handler/public/pending_actions.h"
#include "handler/public/pm_profiles.h"
#include "http/linkparams.h"
#include "model/pm_profile.h"
#include "store/documents.h"

namespace handler {
namespace pmprofilecases {

using applicantcases::Fields;
using applicantcases::Page;
using applicantcases::Portal;
using ::testing::HasSubstr;
using ::testing::Not;

// Fixed ids let a test name the same row in SQL, in route parameters and in expected addresses.
// Site's constructor inserts one profile for each.
inline constexpr const char* kOffice = "0b6e8a5c-1111-4222-8333-444455556666";
inline constexpr const char* kAgent = "0b6e8a5c-1111-4222-8333-444455556667";
inline constexpr const char* kOther = "0b6e8a5c-1111-4222-8333-444455556668";
inline constexpr const char* kHiddenOffice = "0b6e8a5c-1111-4222-8333-444455556669";
inline constexpr const char* kHiddenAgent = "0b6e8a5c-1111-4222-8333-44445555666a";

// Every part of every mail (the base64 bodies decoded), for looking for links.
inline std::string mailText(const std::string& msg) {
  // One string collects the decoded parts, a newline after each, so one search covers the text and
  // HTML versions of a mail alike.
  std::string out;
  // Resuming one character past the last hit moves the search on to the next encoded part;
  // resuming at p itself would find the same header again and loop for good.
  for (size_t p = msg.find("Content-Transfer-Encoding: base64"); p != std::string::npos;
       p = msg.find("Content-Transfer-Encoding: base64", p + 1)) {
    // The first blank line after the header ends the part's headers, so its body begins four
    // characters later, past the two line breaks.
    size_t start = msg.find("\r\n\r\n", p);
    if (start == std::string::npos) break;
    // The body ends where a line starts with two dashes, the next MIME boundary. If there is none,
    // it runs to the end of the message.
    size_t end = msg.find("\r\n--", start + 4);
    // Base64 bodies are wrapped over several lines, so the line breaks are taken out before
    // decoding.
    std::string clean;
    for (char c : msg.substr(start + 4, end == std::string::npos ? std::string::npos : end - start - 4))
      if (c != '\r' && c != '\n') clean += c;
    // A part that does not decode adds just an empty line instead of ending the scan, so a later
    // check for its text fails there.
    out += runtime::base64Decode(clean).value_or("") + "\n";
  }
  return out;
}

// Returns the first capture group of the first hit, so a pattern needs one pair of brackets around
// the wanted part. No hit gives an empty string, and so does a pattern without a group.
inline std::string match(const std::string& text, const std::string& re) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(re)) ? m[1].str() : "";
}

// Objects in memory.
struct MemoryDocs final : store::DocumentStore {
  // The transparent comparator lets find take a string_view without building a string. The map is
  // open to the tests, which read the stored bytes straight from it.
  std::map<std::string, std::string, std::less<>> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  // A missing key throws DocumentNotFound rather than returning empty data, so an absent object
  // can be told from an empty one.
  std::string GetObject(std::string_view key) override {
    auto it = objects.find(key);
    if (it == objects.end()) throw store::DocumentNotFound("memorydocs: not found");
    return it->second;
  }
  // The three presign methods return the bare key, which is no fetchable address; the bytes can be
  // had through GetObject or the map.
  std::string PresignGet(std::string_view key, std::string_view) override { return std::string(key); }
  std::string PresignGetInline(std::string_view key, std::string_view) override { return std::string(key); }
  std::string PresignPut(std::string_view key, std::string_view) override { return std::string(key); }
  // Overwrites what the key held before and drops the content type, so a test that wants the
  // stored format has to look at the bytes.
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// The fixture for the tests below: it adds five known profiles and an in-memory document store to
// Portal, plus helpers that call handlers directly with a hand-built request. Each test makes its
// own Site and starts from the same rows.
template <class Env>
struct Site : Portal<Env> {
  MemoryDocs docs;
  Site() {
    registerPMEnquiryKind();
    // The handler is given the address of a member, so docs has to live as long as requests are
    // made through this Site.
    this->h.DocumentStore = &docs;
    // Wellington: an office with an agent, another office; a hidden office with its agent.
    profile(kOffice, "office", "", "Harbour Lettings", "harbour-lettings", "Wellington", "wellington", 40,
            "office@example.nz", {"Karori", "Kelburn", "Thorndon", "Aro Valley"});
    profile(kAgent, "agent", kOffice, "Ana Agent", "ana-agent", "Wellington", "wellington", 12, "ana@example.nz", {},
            "Senior Property Manager");
    // This office has no e-mail address, which the claim test needs for its refusal and the
    // opt-out test avoids by using the other profiles.
    profile(kOther, "office", "", "Capital Rentals", "capital-rentals", "Wellington", "wellington", 30, "", {});
    profile(kHiddenOffice, "office", "", "Gone Realty", "gone-realty", "Wellington", "wellington", 5, "g@example.nz",
            {});
    profile(kHiddenAgent, "agent", kHiddenOffice, "Hal Hidden", "hal-hidden", "Wellington", "wellington", 5, "", {});
    // Just the office row is hidden. Its agent's own row stays visible, so a 404 on the agent's
    // page can come from the parent alone.
    this->db().ExecNoRLS("UPDATE public_pm_profiles SET hidden = true WHERE id = $1", {std::string(kHiddenOffice)});
  }
  // Inserts one profile row. An empty parent, e-mail or title is stored as NULL, not as an empty
  // string, so a query can tell "none on file" from a value. The scrape time is the same fixed
  // moment for each row, which makes the printed refresh date predictable.
  void profile(const std::string& id, const std::string& kind, const std::string& parent, const std::string& name,
               const std::string& slug, const std::string& city, const std::string& citySlug, int listings,
               const std::string& email, const std::vector<std::string>& suburbs, const std::string& title = "") {
    this->db().ExecNoRLS(
        "INSERT INTO public_pm_profiles (id, kind, parent_id, name, slug, city, city_slug, listing_count, email_enquiry, "
        "suburbs, job_title, last_scraped_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10::text[], $11, $12)",
        {id, kind, parent.empty() ? store::Arg(nullptr) : store::Arg(parent), name, slug, city, citySlug, listings,
         email.empty() ? store::Arg(nullptr) : store::Arg(email), model::pmSuburbsArg(suburbs),
         title.empty() ? store::Arg(nullptr) : store::Arg(title), std::string("2025-03-05 01:00:00")});
  }
  // Stands in for the router: it splits the path into segments, fills the route parameters and
  // picks the handler by their number. Two segments go to the office page, otherwise a third is
  // read as the agent, so a path needs the leading /property-managers/ and two or three segments
  // after it. Without a counter argument the handler gets a null one.
  Page page(const std::string& path, PMViewCounter* views = nullptr) {
    http::Request req = this->request("GET", path, {}, {});
    req.host = applicantcases::kDomain;
    std::vector<std::string> segs;
    std::string p = req.path.substr(std::string("/property-managers/").size());
    // The bound is inclusive so that the last segment, which has no slash after it, still ends the
    // loop properly. For "wellington/ana-agent", 20 characters long, i goes 0, 11, 21: the first
    // two give "wellington" and "ana-agent", and 21 stops it.
    for (size_t i = 0; i <= p.size();) {
      size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      segs.push_back(p.substr(i, j - i));
      i = j + 1;
    }
    Page out;
    if (segs.size() == 2) {
      req.params = {{"city", segs[0]}, {"slug", segs[1]}};
      UIPMProfilePublic(this->h, views, req, out.res);
    } else {
      req.params = {{"city", segs[0]}, {"slug", segs[1]}, {"agent", segs[2]}};
      UIPMAgentProfilePublic(this->h, views, req, out.res);
    }
    return out;
  }
  // The profile id travels in the route parameter named city, not id; the GET redirect of the same
  // address is called the same way further down.
  Page enquire(const std::string& id, Fields form) {
    return this->call(UIPMProfileEnquiryPost, "POST", "/property-managers/" + id + "/enquiry", this->withSpam(form),
                      {{"city", id}});
  }
  // Calls a handler as a signed-in owner by setting ownerID on the request context, with no login
  // or session cookie involved.
  Page as(applicantcases::Fn f, const std::string& owner, const std::string& method, const std::string& target,
          const Fields& form = {}) {
    http::Request req = this->request(method, target, form, {});
    req.ctx.ownerID = owner;
    Page p;
    f(this->h, req, p.res);
    return p;
  }
  // Posts a logo as a hand-built multipart body. The file part is declared as logo.png of type
  // image/png whatever the data is, so the GIF and PDF tests send bytes that disagree with their
  // label. An empty profile leaves that part out, and the handler then has to find the profile
  // from the owner.
  Page upload(const std::string& owner, const std::string& data, const std::string& profile = "") {
    http::Request req = this->request("POST", "/app/pm/profile/logo", {}, {});
    req.ctx.ownerID = owner;
    // The header names the boundary as it stands here; in the body each delimiter has two more
    // dashes in front, and the closing one two more behind.
    const std::string b = "----tbboundary";
    std::string body;
    if (!profile.empty())
      body += "--" + b + "\r\nContent-Disposition: form-data; name=\"profile\"\r\n\r\n" + profile + "\r\n";
    body += "--" + b +
            "\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"logo.png\"\r\nContent-Type: "
            "image/png\r\n\r\n" +
            data + "\r\n--" + b + "--\r\n";
    req.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
    req.body = std::move(body);
    Page p;
    UIPMProfileLogoUpload(this->h, req, p.res);
    return p;
  }
  // Adds an account and returns its id. The id is made first because the insert already runs
  // inside that owner's own scope. No password is given, which the editor test relies on.
  std::string addOwner(const std::string& email, const std::string& type) {
    const std::string id = runtime::New();
    this->db().WithOwner(id, [&](store::Querier& q) {
      q.Exec("INSERT INTO owners (id, email, full_name, account_type) VALUES ($1, $2, 'X', $3)", {id, email, type});
    });
    return id;
  }
};

// Walks the public page from its content through redirects and 404s to the structured data and the
// view counter. The order matters: the office is renamed near the end, so checks on its proper
// name come before that.
template <class Env>
void pageRedirectsAndMetadata() {
  Site<Env> s;
  auto office = s.page("/property-managers/wellington/harbour-lettings");
  ASSERT_EQ(office.res.status, 200) << office.res.body;
  EXPECT_TRUE(office.has("<title>Harbour Lettings - Wellington property manager - TallowBrook</title>"));
  // The description names the first three of the four suburbs, and the apostrophe arrives escaped
  // for HTML. The fourth, Aro Valley, is looked for separately below because the page body does
  // list it.
  EXPECT_TRUE(
      office.has("Harbour Lettings - Wellington. Serving Karori, Kelburn, Thorndon. Contact via the enquiry form or "
                 "claim this listing if it&#39;s yours."));
  EXPECT_TRUE(office.has("/property-managers/wellington/harbour-lettings/ana-agent"));  // the agent's card
  EXPECT_TRUE(office.has("Capital Rentals"));                                           // a related office
  EXPECT_FALSE(office.has("Gone Realty"));                                              // hidden
  EXPECT_TRUE(office.has("5 Mar 2025"));                                                // refreshed, NZ time
  EXPECT_TRUE(office.has("action=\"/property-managers/" + std::string(kOffice) + "/enquiry\""));
  EXPECT_TRUE(office.has("Aro Valley"));  // every area on the page

  // Old and partial addresses.
  auto unknown = s.page("/property-managers/unknown/harbour-lettings?x=1");
  // The slug alone finds the office; a wrong or unknown city leads to a permanent redirect to the
  // proper address, and the query string is dropped on the way.
  EXPECT_EQ(unknown.res.status, 301);
  EXPECT_EQ(unknown.location(), "/property-managers/wellington/harbour-lettings");
  EXPECT_EQ(s.page("/property-managers/auckland/harbour-lettings").location(),
            "/property-managers/wellington/harbour-lettings");
  // An agent's slug in the office position is recognised too and redirected to the longer address
  // beneath its office.
  EXPECT_EQ(s.page("/property-managers/wellington/ana-agent").location(),
            "/property-managers/wellington/harbour-lettings/ana-agent");
  auto agent = s.page("/property-managers/wellington/harbour-lettings/ana-agent");
  ASSERT_EQ(agent.res.status, 200);
  EXPECT_TRUE(agent.has("Property Manager</p>"));  // the badge of a senior property manager
  EXPECT_TRUE(agent.has("href=\"/property-managers/wellington/harbour-lettings\">Harbour Lettings</a>"));
  // The agent's row is not hidden itself, so this holds only if the page also looks at the parent
  // office.
  EXPECT_EQ(s.page("/property-managers/wellington/gone-realty/hal-hidden").res.status, 404);
  EXPECT_EQ(s.page("/property-managers/wellington/gone-realty").res.status, 404);
  EXPECT_EQ(s.page("/property-managers/wellington/nobody").res.status, 404);

  // A name that tries to end the script element: the structured data stays one valid object.
  s.db().ExecNoRLS("UPDATE public_pm_profiles SET name = $2 WHERE id = $1",
                   {std::string(kOffice), std::string("A\"B</script>")});
  auto odd = s.page("/property-managers/wellington/harbour-lettings");
  const std::string body = odd.res.body;
  const size_t at = body.find("<script type=\"application/ld+json\">");
  ASSERT_NE(at, std::string::npos);
  const size_t from = at + std::string("<script type=\"application/ld+json\">").size();
  // Cuts from the opening tag to the first closing tag, as a browser would. If the name were
  // written unescaped, its own closing tag would end the cut early and the parse below would
  // throw.
  const std::string json = body.substr(from, body.find("</script>", from) - from);
  EXPECT_THAT(json, HasSubstr("\\u003c/script\\u003e"));
  auto j = nlohmann::json::parse(json);
  EXPECT_EQ(j["name"], "A\"B</script>");
  EXPECT_EQ(j["areaServed"].size(), 4u);
  EXPECT_EQ(j["url"], "https://tallowbrook.test/property-managers/wellington/harbour-lettings");

  // 1,000 views: counted in memory, written as one statement.
  auto views = std::make_shared<PMViewCounter>(s.db());
  for (int i = 0; i < 1000; ++i) views->Add(kOffice);
  // The 1,001st view, this time through the page handler. The earlier page calls passed no
  // counter, so they do not add to the total.
  s.page("/property-managers/wellington/harbour-lettings", views.get());
  // The column still reads 0 because nothing is written before Flush.
  EXPECT_EQ(s.one("SELECT view_count::text FROM public_pm_profiles WHERE id = $1", {std::string(kOffice)}), "0");
  // The result is 1 for 1,001 views of one profile, so it does not count views. The second Flush
  // below returns 0, which shows the first one emptied the counter; otherwise the views would be
  // added twice.
  EXPECT_EQ(views->Flush(), 1);
  EXPECT_EQ(s.one("SELECT view_count::text FROM public_pm_profiles WHERE id = $1", {std::string(kOffice)}), "1001");
  EXPECT_EQ(views->Flush(), 0);
}

// Follows an enquiry through its stages: the form mails a confirmation link to the sender, a POST
// on that link stores and delivers the enquiry, and the redirect carries a second token for the
// consent box. It then repeats this for a claimed office and for an agent. newMails hands over
// what arrived since its last call, so each stage must collect its mail before the next.
template <class Env>
void enquiryConfirmReleaseAndConsent() {
  Site<Env> s;
  // The values are untidy on purpose for the checks below: the role has spaces around it and is
  // stored trimmed, and the rent of 450.50 appears in the mail as $450.
  const Fields good = {{"name", "Jane Smith"},    {"email", "Jane@Example.com"}, {"message", "Two-bedroom in Karori"},
                       {"rent_sought", "450.50"}, {"role", " landlord "},        {"suburb", "Karori"}};
  // The role is matched by exact case: "Tenant" is refused although "tenant" is accepted later.
  auto tenantCap = s.enquire(kOffice, {{"name", "J"}, {"email", "j@x.nz"}, {"message", "m"}, {"role", "Tenant"}});
  EXPECT_EQ(tenantCap.res.status, 400);
  EXPECT_TRUE(tenantCap.has("Please tell us whether you are a tenant or a landlord."));
  EXPECT_EQ(s.enquire(kHiddenOffice, good).res.status, 404);
  // ESC, BEL and NUL in any text field: refused with that field's message, nothing asked of anyone.
  const std::pair<std::string, std::string> texts[] = {{"name", "Name"},
                                                       {"email", "Email"},
                                                       {"message", "Message"},
                                                       {"suburb", "Suburb"},
                                                       {"rent_sought", "Rent sought"}};
  // Five fields times three control characters make 15 refused posts. The NUL is built by count
  // and character, because a string made from the literal "\0" would be empty and the field would
  // pass as clean text.
  for (const auto& [name, label] : texts)
    for (const std::string& control : {std::string("\x1b[2J"), std::string("\a"), std::string(1, '\0')}) {
      // A fresh copy of the valid form each time, so the field under test is the one thing wrong.
      // The e-mail keeps its address shape around the control character.
      Fields f = good;
      for (auto& kv : f)
        if (kv.first == name) kv.second = name == "email" ? "jane" + control + "@example.com" : "Ja" + control + "ne";
      auto refused = s.enquire(kOffice, f);
      EXPECT_EQ(refused.res.status, 422) << name << " " << int(control[0]);
      EXPECT_TRUE(refused.has(label + ": holds a control character that cannot be stored."))
          << name << " " << int(control[0]) << ": " << refused.res.body;
    }
  // Covers the refusals above as well: the wrong role, the hidden office and the 15 control
  // characters sent no mail.
  EXPECT_TRUE(s.newMails().empty());

  auto sent = s.enquire(kOffice, good);
  ASSERT_EQ(sent.res.status, 200) << sent.res.body;
  EXPECT_TRUE(sent.has("Almost there - check your email"));
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  const std::string tok = match(mailText(mails[0]), R"(https://tallowbrook\.test/confirm/([A-Za-z0-9_.\-]+))");
  ASSERT_FALSE(tok.empty());
  // Opening the link shows the button and stores nothing.
  auto get = s.call(UIVerifyActionConfirm, "GET", "/confirm/" + tok, {}, {{"token", tok}});
  EXPECT_EQ(get.res.status, 200);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM public_pm_enquiries"), "0");
  auto post = s.call(UIVerifyActionRelease, "POST", "/confirm/" + tok, {}, {{"token", tok}});
  ASSERT_EQ(post.res.status, 303) << post.res.body;
  // The pattern is anchored at both ends, so it checks the whole redirect address and not just
  // that a token is in it.
  const std::string ctok =
      match(post.location(), R"(^/property-managers/wellington/harbour-lettings\?sent=1&ctok=(.+)$)");
  ASSERT_FALSE(ctok.empty()) << post.location();
  const std::string enquiry = s.one("SELECT id::text FROM public_pm_enquiries");
  // The consent token is bound to this one enquiry by its signed content. Verifying it takes the
  // test's secret and the test's clock, since the handlers run on that clock and not on real time.
  EXPECT_EQ(auth::pmVerifySignedToken(applicantcases::kSecret, ctok, s.env.clock), "consent:" + enquiry);
  EXPECT_EQ(s.one("SELECT contact_role FROM public_pm_enquiries"), "landlord");
  mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("To: office@example.nz"));
  EXPECT_THAT(mails[0], HasSubstr("Subject: New enquiry: Harbour Lettings - Jane Smith"));
  const std::string text = mailText(mails[0]);
  EXPECT_THAT(text, HasSubstr("https://tallowbrook.test/property-managers/claim/" + std::string(kOffice)));
  EXPECT_THAT(text, HasSubstr("https://tallowbrook.test/property-managers/unsub/"));
  EXPECT_THAT(text, HasSubstr("Budget: $450/wk"));
  // No lead yet, because the office is unclaimed and there is no account whose inbox could hold
  // it.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM pm_directory_leads"), "0");
  EXPECT_EQ(s.one("SELECT delivered_to FROM public_pm_enquiries"), "office@example.nz");
  // The same link again: gone.
  EXPECT_TRUE(s.call(UIVerifyActionRelease, "POST", "/confirm/" + tok, {}, {{"token", tok}}).has("no longer valid"));

  // The page after it: the sent banner and the consent box for the stored role.
  auto after = s.page("/property-managers/wellington/harbour-lettings?sent=1&ctok=" + ctok);
  EXPECT_TRUE(after.has("Enquiry sent"));
  EXPECT_TRUE(after.has("id=\"enquiry-consent\""));
  auto consent = [&](const std::string& role) {
    return s.call(UIPMEnquiryConsentPost, "POST", "/property-managers/enquiry-consent/" + ctok, {{"role", role}},
                  {{"token", ctok}});
  };
  // Unlike the enquiry form, the consent post does not trim: a leading space is enough for a 400.
  auto badRole = consent(" tenant");
  EXPECT_EQ(badRole.res.status, 400);
  EXPECT_TRUE(badRole.has("invalid role"));
  auto thanks = consent("landlord");
  EXPECT_EQ(thanks.res.status, 200);
  EXPECT_TRUE(thanks.has("Got it - thanks"));
  EXPECT_EQ(s.one("SELECT CASE WHEN consent_marketing THEN 'yes' ELSE 'no' END FROM public_pm_enquiries"), "yes");

  // Claimed: the mail goes to the account, and the lead lands in its inbox.
  const std::string manager = s.addOwner("boss@harbour.nz", "pm");
  s.db().ExecNoRLS("UPDATE public_pm_profiles SET claimed_owner_id = $2::uuid WHERE id = $1",
                   {std::string(kOffice), manager});
  s.env.clock.Advance(std::chrono::hours(2));
  ASSERT_EQ(s.enquire(kOffice, {{"name", "Tom"},
                                {"email", "tom@example.com"},
                                {"message", "Is the flat still free?"},
                                {"role", "tenant"}})
                .res.status,
            200);
  const std::string tok2 = match(mailText(s.newMails().at(0)), R"(/confirm/([A-Za-z0-9_.\-]+))");
  EXPECT_EQ(s.call(UIVerifyActionRelease, "POST", "/confirm/" + tok2, {}, {{"token", tok2}}).res.status, 303);
  mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  // The public address on the profile is unchanged; the claim alone moves delivery to the owner's
  // account address. The opt-out link is then left out of the mail.
  EXPECT_THAT(mails[0], HasSubstr("To: boss@harbour.nz"));
  EXPECT_THAT(mailText(mails[0]), Not(HasSubstr("/property-managers/unsub/")));
  // Starts empty, so a missing lead shows up as a failed comparison below. The row is read inside
  // the manager's own scope.
  std::string lead;
  s.db().WithOwner(manager, [&](store::Querier& q) {
    q.QueryRow("SELECT source || ' ' || source_slug FROM pm_directory_leads WHERE pm_owner_id = $1::uuid", {manager})
        .TryScan(lead);
  });
  EXPECT_EQ(lead, "public_profile wellington/harbour-lettings");

  // An agent whose own city is missing: the office's city serves, and the page is the agent's.
  s.db().ExecNoRLS("UPDATE public_pm_profiles SET city = NULL, city_slug = NULL WHERE id = $1", {std::string(kAgent)});
  ASSERT_EQ(s.enquire(kAgent, {{"name", "Ari"},
                               {"email", "ari@example.com"},
                               {"message", "Is the flat still free?"},
                               {"role", "tenant"}})
                .res.status,
            200);
  const std::string tok3 = match(mailText(s.newMails().at(0)), R"(/confirm/([A-Za-z0-9_.\-]+))");
  auto agentRelease = s.call(UIVerifyActionRelease, "POST", "/confirm/" + tok3, {}, {{"token", tok3}});
  // rfind with position 0 can match at the very start only, so this is a starts-with test; the
  // token after it differs from run to run.
  EXPECT_EQ(agentRelease.location().rfind("/property-managers/wellington/harbour-lettings/ana-agent?sent=1&ctok=", 0),
            0u)
      << agentRelease.location();
  // The office above this agent is claimed by now, yet the agent's enquiry goes to the agent's own
  // address.
  EXPECT_THAT(s.newMails().at(0), HasSubstr("To: ana@example.nz"));
  auto getRedirect = s.call(UIPMProfileEnquiryGetRedirect, "GET", "/x", {}, {{"city", kAgent}});
  EXPECT_EQ(getRedirect.location(), "/property-managers/wellington/harbour-lettings/ana-agent#enquiry");
}

// Takes a claim from the form to a working account. It runs in a fixed order, since the second
// code has to survive the opened link and the refused 409 attempt, and is then spent by the two
// competing posts.
template <class Env>
void claimAndVerify() {
  Site<Env> s;
  auto form = s.call(UIPMProfileClaimForm, "GET", "/c", {}, {{"id", kOffice}});
  ASSERT_EQ(form.res.status, 200);
  // The form hints at the address on file with its first letter and domain, and hides the rest.
  EXPECT_TRUE(form.has("o***@example.nz"));
  EXPECT_EQ(form.res.headers.Get("X-Robots-Tag"), "noindex, nofollow");
  auto claim = [&](const std::string& email) {
    return s.call(UIPMProfileClaimSubmit, "POST", "/c", s.withSpam({{"email", email}}), {{"id", kOffice}});
  };
  EXPECT_TRUE(claim("other@example.nz").has("does not match"));
  // Case and outer spaces do not matter in the comparison, and the mail goes to the address as
  // stored, not as typed.
  auto sent = claim(" OFFICE@example.nz ");
  EXPECT_TRUE(sent.has("Check your inbox"));
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("To: office@example.nz"));
  // The word boundary makes the length exact: a code longer than eight characters would not match
  // at all.
  const std::string first = match(mailText(mails[0]), R"(/property-managers/claim/verify/([A-Za-z0-9]{8})\b)");
  ASSERT_EQ(first.size(), 8u);
  // Only the code's hash is stored.
  EXPECT_EQ(s.one("SELECT claim_token FROM public_pm_profiles WHERE id = $1", {std::string(kOffice)}),
            auth::sha256Hex(first));
  claim("office@example.nz");
  // A new claim overwrites the stored hash, so the first code stops working as soon as the second
  // is mailed.
  const std::string second =
      match(mailText(s.newMails().at(0)), R"(/property-managers/claim/verify/([A-Za-z0-9]{8})\b)");
  auto verifyGet = [&](const std::string& t) {
    return s.call(UIPMProfileClaimVerify, "GET", "/v", {}, {{"token", t}});
  };
  auto verifyPost = [&](const std::string& t) {
    return s.call(UIPMProfileClaimVerifyPost, "POST", "/v", {}, {{"token", t}});
  };
  EXPECT_TRUE(verifyGet(first).has("This claim link has expired"));
  EXPECT_TRUE(verifyGet(second).has("Yes, claim this listing"));
  // An existing account with the mailbox in other capitals: refused, no second account.
  const std::string existing = s.addOwner("Office@Example.nz", "landlord");
  EXPECT_EQ(verifyPost(second).res.status, 409);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM owners WHERE lower(email) = 'office@example.nz'"), "1");
  EXPECT_EQ(s.one("SELECT COALESCE(CAST(claimed_owner_id AS TEXT), 'none') FROM public_pm_profiles WHERE id = $1",
                  {std::string(kOffice)}),
            "none");
  // Removes the account that blocked the claim, so that the race below starts with no account for
  // this mailbox.
  s.db().WithAdmin([&](store::Querier& q) { q.Exec("DELETE FROM owners WHERE id = $1::uuid", {existing}); });

  // Two posts at once: one account, the other gets the expired page.
  Page a, b;
  // Each thread writes to its own Page, and both are joined before either is read.
  std::thread t1([&] { a = verifyPost(second); });
  std::thread t2([&] { b = verifyPost(second); });
  t1.join();
  t2.join();
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM owners WHERE lower(email) = 'office@example.nz'"), "1");
  // Either thread may win, so the results are sorted by status. If neither got a 303, won is b and
  // the assertion below stops the test, printing both statuses.
  const Page& won = a.res.status == 303 ? a : b;
  const Page& lost = a.res.status == 303 ? b : a;
  ASSERT_EQ(won.res.status, 303) << a.res.status << " " << b.res.status;
  EXPECT_TRUE(lost.has("This claim link has expired")) << lost.res.status << lost.res.body;
  EXPECT_EQ(won.location(), "/app/pm/profile?flash=flash.pm_claim_welcome");
  // Several Set-Cookie headers may be present; one session cookie with a lifetime of 28800
  // seconds, 8 x 3600, is enough.
  bool eightHours = false;
  for (auto& line : won.res.headers.Values("Set-Cookie"))
    eightHours |= line.rfind("tb_session=", 0) == 0 && line.find("Max-Age=28800") != std::string::npos;
  EXPECT_TRUE(eightHours);
  // The expected text has two spaces in a row because the password hash is an empty string, not
  // NULL, which would read "null". The address counts as verified at once, since the code came
  // from its mailbox.
  EXPECT_EQ(s.one("SELECT account_type || ' ' || email || ' ' || COALESCE(password_hash, 'null') || ' ' || CASE WHEN "
                  "email_verified_at IS NULL THEN 'unverified' ELSE 'verified' END FROM owners WHERE lower(email) = "
                  "'office@example.nz'"),
            "pm office@example.nz  verified");
  EXPECT_TRUE(verifyPost(second).has("This claim link has expired"));
  const std::string welcome = s.newMails().at(0);
  EXPECT_THAT(welcome, HasSubstr("Subject: Welcome to TallowBrook - Harbour Lettings"));
  // It greets the office by its name, in both parts.
  const std::string welcomeText = mailText(welcome);
  // Two greetings are expected because mailText joins the plain and the HTML part; a count of one
  // would mean that one part lacks the name.
  size_t greeted = 0;
  for (size_t at = welcomeText.find("Hi Harbour Lettings,"); at != std::string::npos;
       at = welcomeText.find("Hi Harbour Lettings,", at + 1))
    ++greeted;
  EXPECT_EQ(greeted, 2u) << welcomeText;
  // Claimed now: the form answers 409; a profile without an address 400.
  EXPECT_EQ(s.call(UIPMProfileClaimForm, "GET", "/c", {}, {{"id", kOffice}}).res.status, 409);
  auto none = s.call(UIPMProfileClaimForm, "GET", "/c", {}, {{"id", kOther}});
  EXPECT_EQ(none.res.status, 400);
  EXPECT_TRUE(none.has("no public email on file - contact support via /contact"));
  // Claim mails per profile: three an hour.
  for (int i = 0; i < 4; ++i)
    s.call(UIPMProfileClaimSubmit, "POST", "/c", s.withSpam({{"email", "ana@example.nz"}}), {{"id", kAgent}});
  // Four posts but three mails: the last is over the limit. The claims on the office earlier do
  // not count here, as the limit is kept per profile.
  EXPECT_EQ(s.newMails().size(), 3u);
}

// Covers two ways off the directory: the listed party's own mailed link, and the operator's signed
// link, which comes with a contact message. In both, GET shows a page and changes nothing, and
// POST does the removal.
template <class Env>
void optoutAndOperatorRemoval() {
  Site<Env> s;
  auto form = s.call(UIPMProfileOptoutForm, "GET", "/o", {}, {{"id", kOffice}});
  ASSERT_EQ(form.res.status, 200);
  // The form carries no address; the link is mailed to the one on file, so asking for a removal
  // does not by itself grant it.
  auto sent = s.call(UIPMProfileOptoutSubmit, "POST", "/o", s.withSpam({}), {{"id", kOffice}});
  ASSERT_EQ(sent.res.status, 200) << sent.res.body;
  const std::string tok = match(mailText(s.newMails().at(0)), R"(/property-managers/unsub/([A-Za-z0-9_.\-]+))");
  ASSERT_FALSE(tok.empty());
  auto open = s.call(UIPMProfileUnsubscribe, "GET", "/u", {}, {{"token", tok}});
  EXPECT_EQ(open.res.status, 200);
  EXPECT_EQ(s.one("SELECT COALESCE(CAST(opted_out_at AS TEXT), 'listed') FROM public_pm_profiles WHERE id = $1",
                  {std::string(kOffice)}),
            "listed");
  auto done = s.call(UIPMProfileUnsubscribePost, "POST", "/u", {}, {{"token", tok}});
  EXPECT_TRUE(done.has("Listing removed"));
  EXPECT_NE(s.one("SELECT COALESCE(CAST(opted_out_at AS TEXT), 'listed') FROM public_pm_profiles WHERE id = $1",
                  {std::string(kOffice)}),
            "listed");
  EXPECT_EQ(s.page("/property-managers/wellington/harbour-lettings").res.status, 404);
  // One extra character at the end breaks the token, which gives a 400 even though the profile has
  // already been removed.
  EXPECT_EQ(s.call(UIPMProfileUnsubscribePost, "POST", "/u", {}, {{"token", tok + "x"}}).res.status, 400);
  // Opt-out mails per profile: three an hour (one went above).
  for (int i = 0; i < 3; ++i) s.call(UIPMProfileOptoutSubmit, "POST", "/o", s.withSpam({}), {{"id", kAgent}});
  EXPECT_EQ(s.newMails().size(), 3u);
  // The fourth request for the agent sends nothing. The mail that went to the office earlier is
  // counted against the office, so the agent had its full three.
  s.call(UIPMProfileOptoutSubmit, "POST", "/o", s.withSpam({}), {{"id", kAgent}});
  EXPECT_TRUE(s.newMails().empty());

  // The operator's link from a contact message sent from the other office's page.
  const std::string block =
      pmContactAdminActions(s.h, "https://tallowbrook.test/property-managers/wellington/capital-rentals", "Cara",
                            "cara@example.nz");
  EXPECT_THAT(block, HasSubstr("--- ADMIN ACTIONS ---"));
  const std::string seg = match(block, R"(/property-managers/admin-remove/([A-Za-z0-9_\-]+))");
  ASSERT_FALSE(seg.empty());
  // The segment unpacks into named lists of values. One of them is changed and the rest, signature
  // included, is packed again unchanged.
  auto params = *http::unpackLinkParams(seg);
  params["reply_to"] = {"someone-else@example.nz"};
  const std::string forged = http::packLinkParams(params);
  auto refused = s.call(UIPMProfileAdminRemovePost, "POST", "/r", {}, {{"token", forged}});
  // The reply address is covered by the signature, so the removal notice cannot be redirected by
  // editing the link.
  EXPECT_EQ(refused.res.status, 403);
  EXPECT_TRUE(refused.has("invalid signature"));
  auto page = s.call(UIPMProfileAdminRemove, "GET", "/r", {}, {{"token", seg}});
  EXPECT_EQ(page.res.status, 200);
  EXPECT_EQ(s.one("SELECT CASE WHEN hidden THEN 'hidden' ELSE 'shown' END FROM public_pm_profiles WHERE id = $1",
                  {std::string(kOther)}),
            "shown");
  auto removed = s.call(UIPMProfileAdminRemovePost, "POST", "/r", {}, {{"token", seg}});
  EXPECT_TRUE(removed.has("has been hidden and opted out"));
  EXPECT_EQ(s.one("SELECT CASE WHEN hidden THEN 'hidden' ELSE 'shown' END FROM public_pm_profiles WHERE id = $1",
                  {std::string(kOther)}),
            "hidden");
  auto reply = s.newMails();
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_THAT(reply[0], HasSubstr("Subject: Re: Capital Rentals - listing removed"));
  // Using the link a second time sends no second reply to the person who asked.
  s.call(UIPMProfileAdminRemovePost, "POST", "/r", {}, {{"token", seg}});
  EXPECT_TRUE(s.newMails().empty());
  // A week and a day later the link is dead.
  s.env.clock.Advance(std::chrono::hours(24 * 8));
  EXPECT_EQ(s.call(UIPMProfileAdminRemove, "GET", "/r", {}, {{"token", seg}}).res.status, 403);
}

// Covers the claimed profile's editor and logo with two managers, each holding one office, so that
// one can try to change the other's. The hiding step comes last among the logo checks because the
// logo is no longer served after it.
template <class Env>
void editorAndLogo() {
  Site<Env> s;
  const std::string manager = s.addOwner("office@example.nz", "pm"), other = s.addOwner("other@example.nz", "pm");
  s.db().ExecNoRLS("UPDATE public_pm_profiles SET claimed_owner_id = $2::uuid WHERE id = $1",
                   {std::string(kOffice), manager});
  s.db().ExecNoRLS("UPDATE public_pm_profiles SET claimed_owner_id = $2::uuid WHERE id = $1",
                   {std::string(kOther), other});
  std::string areas;
  // Builds 25 padded lines ending in CRLF, with a blank line after the third. Saving trims them,
  // skips the blank one and keeps the first 20; had the blank line used up a place, the last entry
  // would be "Area 19".
  for (int i = 1; i <= 25; ++i) areas += " Area " + std::to_string(i) + " \r\n" + (i == 3 ? "\r\n" : "");
  auto saved = s.as(UIPMProfileEdit, manager, "POST", "/app/pm/profile",
                    {{"intro", "a<b & 'c' \"d\""}, {"suburbs", areas}, {"profile", kOffice}});
  EXPECT_EQ(saved.location(), "/app/pm/profile?flash=flash.profile_saved");
  // The typed text is escaped and wrapped in a paragraph before it is stored, so the column holds
  // finished HTML.
  EXPECT_EQ(s.one("SELECT intro_html FROM public_pm_profiles WHERE id = $1", {std::string(kOffice)}),
            "<p>a&lt;b &amp; &#39;c&#39; &#34;d&#34;</p>");
  model::PMSuburbs stored;
  s.db().QueryRowNoRLS("SELECT suburbs FROM public_pm_profiles WHERE id = $1", {std::string(kOffice)}).Scan(stored);
  ASSERT_EQ(stored.items.size(), 20u);
  EXPECT_EQ(stored.items.front(), "Area 1");
  EXPECT_EQ(stored.items.back(), "Area 20");
  // No profile is named here, so the editor finds it through the manager's claim.
  auto edit = s.as(UIPMProfileEdit, manager, "GET", "/app/pm/profile");
  ASSERT_EQ(edit.res.status, 200);
  EXPECT_TRUE(edit.has("a&lt;b &amp; &#39;c&#39; &#34;d&#34;</textarea>"));  // the text as typed, escaped once
  // The account was added without a password, hence the prompt.
  EXPECT_TRUE(edit.has("Set a password for your account"));
  // The editor shows plain text made from the stored HTML, so the two conversions have to undo
  // each other. If they did not, each save would escape the text once more.
  EXPECT_EQ(pmIntroToPlain(pmIntroToHTML("a<b & 'c' \"d\"")), "a<b & 'c' \"d\"");
  // A single line break becomes a br and a blank line starts a new paragraph; the CR and LF
  // characters themselves are gone.
  EXPECT_EQ(pmIntroToHTML("one\r\ntwo\r\n\r\nthree"), "<p>one<br>two</p><p>three</p>");

  // Another manager naming this profile: 404, nothing changed.
  EXPECT_EQ(s.as(UIPMProfileEdit, other, "POST", "/app/pm/profile", {{"intro", "x"}, {"profile", kOffice}}).res.status,
            404);
  // A valid image, so the 404 must come from the ownership check and not from the file.
  EXPECT_EQ(s.upload(other, documents::testimages::Png(20, 20, false), kOffice).res.status, 404);
  EXPECT_EQ(s.as(UIPMProfileLogoDelete, other, "POST", "/d", {{"profile", kOffice}}).res.status, 404);
  EXPECT_EQ(s.one("SELECT intro_html FROM public_pm_profiles WHERE id = $1", {std::string(kOffice)}),
            "<p>a&lt;b &amp; &#39;c&#39; &#34;d&#34;</p>");

  // The logo: always a JPEG of at most 300 pixels.
  auto big = s.upload(manager, documents::testimages::Png(2000, 1000, false), kOffice);
  EXPECT_EQ(big.location(), "/app/pm/profile?flash=flash.logo_saved");
  // The key is built from the profile id, so a new logo replaces the old one under the same name.
  const std::string key = "pm-profile-logos/" + std::string(kOffice) + ".jpg";
  auto size = documents::readImageSize(s.docs.objects[key], "image/jpeg");
  ASSERT_TRUE(size);
  // 2000 x 1000 is scaled by 0.15 to 300 x 150, which keeps the proportions.
  EXPECT_EQ(size->width, 300);
  EXPECT_EQ(size->height, 150);
  // The length is passed because the data contains NUL bytes; without it the string would end at
  // the first one.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00"
      "\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      43);
  EXPECT_EQ(s.upload(manager, gif).location(), "/app/pm/profile?flash=flash.logo_saved");
  // The bytes FF D8 FF open a JPEG, so the GIF was converted and not stored as it came.
  EXPECT_EQ(s.docs.objects[key].substr(0, 3), "\xFF\xD8\xFF");
  auto served = s.call(UIPMProfileLogoServe, "GET", "/l", {}, {{"profile_id", kOffice}});
  EXPECT_EQ(served.res.status, 200);
  EXPECT_EQ(served.res.headers.Get("Content-Type"), "image/jpeg");
  EXPECT_EQ(served.res.headers.Get("Cache-Control"), "public, max-age=3600");
  // 4194305 is one byte over 4 MiB (4 x 1024 x 1024 = 4194304). The data is no image either, yet
  // the size message is the one shown, so size is judged first.
  EXPECT_EQ(s.upload(manager, std::string(4194305, 'x')).location(), "/app/pm/profile?flash=ERR:flash.logo_too_large");
  EXPECT_EQ(s.upload(manager, "%PDF-1.7\n").location(), "/app/pm/profile?flash=ERR:flash.logo_not_image");
  s.db().ExecNoRLS("UPDATE public_pm_profiles SET hidden = true WHERE id = $1", {std::string(kOffice)});
  // The JPEG is still in the store; hiding the profile is what stops it from being served.
  EXPECT_EQ(s.call(UIPMProfileLogoServe, "GET", "/l", {}, {{"profile_id", kOffice}}).res.status, 404);
  // No claimed profile: the settings page.
  const std::string none = s.addOwner("none@example.nz", "pm");
  // A property-manager account without a claimed profile has nothing to edit, so it is sent to the
  // directory tab of the settings.
  EXPECT_EQ(s.as(UIPMProfileEdit, none, "GET", "/app/pm/profile").location(), "/app/settings?tab=directory#directory");
}

}  // namespace pmprofilecases
}  // namespace handler
