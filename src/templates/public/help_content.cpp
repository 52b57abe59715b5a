// The help page's fixed English content: the guides written into the page, the feature cards
// and the New Zealand outside links. Catalogue entries under "ll.howto." and "ll.help." replace
// any of these texts per locale.
#include <chrono>
#include <optional>
#include <string>

#include "jurisdiction/config.h"
#include "templates/public/help.h"

#include "tenancy/reminder_rules.h"
#include "tenancy/rent_increase.h"

namespace html {
namespace {

// Takes the strings and steps by value and moves them into the record, leaving its last member
// empty. Titles and intros are plain text while step bodies are markup, because entry() in the
// page code writes the first two with Text and the bodies raw.
HowToGuide pageGuide(std::string id, std::string title, std::string intro, std::vector<howtoStep> steps) {
  return {std::move(id), std::move(title), std::move(intro), std::move(steps), {}};
}

// buildEntries fetches these guides by id, so the order on the page is decided there and not here.
// The ids are shared with other places and have to change together: the page() calls in
// buildEntries, the tests in lawfulGuide, and the catalogue keys made from id and step number.
std::vector<HowToGuide> buildPageGuides() {
  std::vector<HowToGuide> g;
  // No step here names a day count or an authority, so the guide reads the same under each
  // jurisdiction; lawfulGuide passes it through unchanged.
  g.push_back(pageGuide(
      "tenancy-overview", "Using the Tenancy Overview", "Your central hub for everything about a specific tenancy.",
      {
          {"Opening the overview",
           "Go to <strong>Tenancies</strong> and click a tenancy. The overview opens with the property address and "
           "tenant names at the top and a badge for its state, such as active or draft."},
          {"What you see",
           "Four cards sum up the tenancy: <strong>Current rent</strong> and its frequency, <strong>Total "
           "received</strong>, <strong>Arrears</strong> owing today with the days overdue, and the "
           "<strong>Bond</strong> with whether it has been lodged."},
          {"Sections below the stats",
           "Below the cards, <strong>Needs attention</strong> lists what is outstanding, such as overdue rent or a "
           "bond not yet lodged, followed by the tenancy's recent payments and how late each was."},
          {"Quick actions",
           "The <strong>More</strong> menu starts the tenancy's letters and notices: rent adjustment, welcome letter, "
           "breach, entry and termination notices, the bond refund and, for a fixed term, the end-of-term notice."},
          {"Tab navigation",
           "The tab bar switches between the tenancy's own pages: <strong>Rent Ledger</strong>, "
           "<strong>Timeline</strong>, <strong>Move-in</strong>, <strong>Move-out</strong>, "
           "<strong>Maintenance</strong>, <strong>Inspections</strong>, <strong>Inbox</strong>, "
           "<strong>Communications</strong> and <strong>Edit</strong>."},
      }));
  // These texts speak of the earliest dates the page shows rather than of days or months, which
  // differ by jurisdiction. lawfulGuide has no case for this id, so a number written here would
  // appear unchanged under each law.
  g.push_back(pageGuide(
      "rent-adjustments", "Adjusting Rent", "Generate a compliant rent increase notice.",
      {
          {"Check eligibility",
           "Open the tenancy and choose <strong>More &rarr; Rent adjustment</strong>. The banner shows when the rent "
           "last changed, the earliest date a notice can be sent and the earliest date a new rent can take effect."},
          {"Create the notice",
           "Enter the new rent and the date it takes effect, then <strong>Generate notice</strong>. An increase dated "
           "earlier than the law allows is refused."},
          {"Print and serve",
           "Print the notice as a PDF or e-mail it to the tenant. The notice period runs from when the tenant is "
           "deemed to receive it, and post takes longer than delivery by hand or e-mail."},
          {"Record the new rent",
           "Once the notice is served, choose <strong>Record the new rent from the effective date</strong> on the same "
           "page. The rent schedule takes the new rent from that date, so the periods before it keep their rent."},
      }));
  // The 60 days in the first step are fixed text and not read from a record, so they must be
  // changed by hand if the reminder's timing changes.
  g.push_back(pageGuide(
      "fixed-term", "Managing Fixed-Term Tenancies", "Handle renewals and end-of-term options.",
      {
          {"Setting up a fixed-term tenancy",
           "When you create or edit a tenancy choose <strong>Fixed term</strong> and enter the end date. A reminder "
           "is created 60 days before the term ends."},
          {"Sending a renewal letter",
           "On the tenancy choose <strong>Send end-of-fixed-term notice</strong>. Pick the options to offer: carry on "
           "as a periodic tenancy, sign a new fixed term (with its length), or move out, which is always included."},
          {"The generated letter",
           "The letter states the end date, the rent for each option and the date you want an answer by. A rent "
           "change is offered only when the rules on notice and on the time since the last increase allow it."},
          {"End of tenancy",
           "If the tenant is leaving, open the <strong>Move-out</strong> tab to work through the checklist from "
           "notice to bond refund."},
      }));
  // The "Step 1" to "Step 8" in the titles are the checklist's own numbers and run one behind the
  // catalogue's: the opening entry is first in the list, so "Step 1: Notice given" is read under
  // step2_title and "Step 8: Forwarding address" under step9_title. The "eight steps" in the text
  // must also follow if the checklist changes.
  g.push_back(pageGuide(
      "move-out-checklist", "Move-out Checklist",
      "Manage the end of a tenancy step by step - from notice to bond refund.",
      {
          {"Opening the checklist",
           "Open the tenancy and choose the <strong>Move-out</strong> tab. The progress bar shows how many of the "
           "eight steps are done."},
          {"Step 1: Notice given",
           "Record who ended the tenancy (tenant, landlord, mutual agreement or the end of a fixed term), the date "
           "and how the notice was received."},
          {"Step 2: Meter readings",
           "Enter the final electricity, gas and water readings on the day the tenant leaves."},
          {"Step 3: Final inspection",
           "Record the date and what you found, compared with the ingoing inspection. Fair wear and tear is not "
           "damage."},
          {"Step 4: Keys returned", "Note every key, fob and access card handed back."},
          {"Step 5: Utilities transferred",
           "Record when the power, gas and internet accounts moved back to you or on to the next tenant."},
          {"Step 6: Bond claim submitted",
           "Enter the date the bond refund or claim form went to the bond authority and any amount claimed. Skip it "
           "when the bond is refunded in full without a claim."},
          {"Step 7: Bond released", "Record the date and the amount the bond authority paid out."},
          {"Step 8: Forwarding address",
           "Save the tenant's new address for the bond refund and any later correspondence."},
          {"Skipping steps",
           "Mark a step <strong>N/A</strong> when it does not apply, such as utilities the tenant never held. A "
           "skipped step counts as done for the progress bar."},
          {"General notes",
           "Use <strong>General notes</strong> for anything else about the move-out, then <strong>Save "
           "checklist</strong>."},
      }));
  g.push_back(pageGuide(
      "bank-sync", "Bank Transactions", "Import transactions via CSV to reconcile rent and expenses.",
      {
          {"CSV import",
           "Go to <strong>Bank Accounts</strong>, choose the account and <strong>Import CSV</strong>. Export the file "
           "from your online banking first; transactions already imported are not added twice."},
          {"Custom CSV templates",
           "If your bank's layout is not recognised, map its columns once (date, amount, description, reference) "
           "and save the mapping as a template for next time."},
          {"Smart column detection",
           "The importer reads the header row and the values below it to find the date, amount and text columns of "
           "common formats, including banks that put debits and credits in separate columns."},
      }));
  // A title such as "Profit & Loss report" has a bare ampersand because titles are written as
  // text; inside a step body, which is markup, the same words would need the ampersand as an
  // entity.
  g.push_back(pageGuide(
      "reports-section", "Running Reports", "Financial summaries and performance metrics.",
      {
          {"Navigating to reports",
           "Choose <strong>Reports</strong> in the sidebar. The tabs along the top switch between the reports; pick "
           "the tax year or period where a report offers one."},
          {"Profit & Loss report", "Income and expenses for each property by month, with the net result for the year."},
          {"Property summary",
           "Each property's current rent, rent received this year and in total, its estimated value and gross "
           "yield."},
          {"Tenancy summary",
           "For each tenancy: rent expected and received, the number of payments and the share collected."},
          {"Tax summary",
           "Rental income and deductible expenses grouped the way your tax return asks for them, with an "
           "accountant's CSV."},
          {"Market rent",
           "Your rent compared with the median rent for similar homes in the area, where market data is available."},
          {"Exporting data",
           "Use <strong>Download CSV</strong> on a report or on the transactions list to open the figures in a "
           "spreadsheet or send them to your accountant."},
      }));
  // lawfulGuide drops this id outside New Zealand, so the text can name the New Zealand standards
  // without a condition. If the id changed here alone, the guide would start to appear under
  // Australian law.
  g.push_back(pageGuide(
      "healthy-homes-howto", "Healthy Homes Compliance", "Track the five Healthy Homes Standards for each property.",
      {
          {"Where to find it",
           "Open a property and choose <strong>Edit</strong>. The <strong>Healthy Homes</strong> table is below the "
           "property details."},
          {"The five standards",
           "Heating, insulation, ventilation, moisture ingress and drainage, and draught stopping. Each has its own "
           "status and compliance date."},
          {"Recording compliance",
           "Set each standard to <strong>Compliant</strong>, <strong>Not compliant</strong> or "
           "<strong>Exempt</strong> and enter the date. The property list shows a badge once all five are "
           "met."},
      }));
  g.push_back(pageGuide(
      "email-alias-howto", "Tenant Email Alias", "Automatically log tenant emails to your Communications.",
      {
          {"What is it?",
           "Your account has its own e-mail address. Mail your tenants send to it is saved in "
           "<strong>Communications</strong> against the right tenant, with no copying and pasting."},
          {"Finding your alias",
           "Go to <strong>Settings</strong>; the address is shown under <strong>Tenant Email Alias</strong>."},
          {"How to use it",
           "Give the address to your tenants, or copy it into your own messages to them, so their replies come "
           "back to it."},
          {"What gets logged",
           "Only mail from an address saved on one of your tenants is logged, with its subject, text and date. Mail "
           "from anyone else is ignored."},
          {"What we do not do",
           "The alias does not reply to tenants, forward mail elsewhere or add unknown senders as contacts."},
      }));
  // The arrow and the ellipsis are written as entities, which works since the bodies go out raw.
  // The tax rates for both countries stand in one sentence, so lawfulGuide needs no case for this
  // guide.
  g.push_back(pageGuide(
      "security-howto", "Security & Settings", "Protect your account and customise your setup.",
      {
          {"Profile settings",
           "In <strong>Settings &rarr; Profile</strong> keep your name, phone, company and address current: letters "
           "and notices print them."},
          {"Tax settings",
           "Set the tax label and rate used on reports and invoices. New Zealand accounts start at 15% GST, "
           "Australian accounts at 10% GST."},
          {"Changing your password",
           "Under <strong>Password</strong> ask for a reset link; it is sent to your e-mail address and lets you "
           "choose a new password."},
          {"Two-factor authentication (2FA)",
           "Turn on <strong>Two-Factor Authentication</strong> and scan the code with an authenticator app. Each "
           "sign-in then asks for the six-digit code as well as your password."},
          {"Google sign-in", "Link your Google account to sign in without a password. You can unlink it at any time."},
          {"Your own subdomain",
           "Choose a subdomain (yourname.&hellip;) under <strong>Subdomain</strong> to give your account its own "
           "address."},
          {"A custom domain",
           "A domain of your own is not offered in the cloud service. A self-hosted server answers at whatever "
           "address you run it under."},
          {"Downloading your data",
           "<strong>Download My Data</strong> gives you a ZIP file of your properties, tenants, tenancies, "
           "transactions and uploaded documents."},
          {"Deleting your account",
           "<strong>Delete my account</strong> locks your sign-in at once. Your data is kept for 30 days in case you "
           "change your mind, then removed."},
      }));
  g.push_back(pageGuide(
      "mobile-howto", "Using on Mobile", "Install TallowBrook as an app on your phone.",
      {
          {"Android",
           "Open TallowBrook in Chrome, tap the menu (three dots) and choose <strong>Add to Home screen</strong> or "
           "<strong>Install app</strong>."},
          {"iPhone / iPad",
           "Open TallowBrook in Safari, tap <strong>Share</strong> and choose <strong>Add to Home Screen</strong>."},
          {"Everyday use",
           "The icon opens TallowBrook full screen, signed in as you left it. Every page works on a phone, and "
           "document uploads can use the camera."},
      }));
  return g;
}

// Linear search by id through the shared list. The result is a reference into that list, which
// lives until the program ends, so it can be kept. An id that matches nothing gives the empty
// record below and no error, so a mistyped id in buildEntries shows up as a blank entry on the
// page.
const HowToGuide& pageGuideByID(std::string_view id) {
  for (const auto& g : HelpPageGuides())
    if (g.ID == id) return g;
  // Static so that the reference stays valid after the call; an ordinary local would be gone.
  static const HowToGuide none;
  return none;
}

// Merges the shared guide records with the guides written above into one list; its order is the
// order on the page, since HelpHowToEntriesFor and HelpPage walk it from the front. The wording is
// still general here: lawfulGuide adapts it to a jurisdiction later, on copies.
std::vector<HowToGuide> buildEntries() {
  // The lambda's plain auto return type drops the reference, so page() yields a copy and the list
  // below owns its guides.
  auto page = [](std::string_view id) { return pageGuideByID(id); };
  return {GuideFirstSteps(),
          GuideRecordingPayments(),
          GuideDocuments(),
          GuideExpenses(),
          GuideBankAccounts(),
          page("tenancy-overview"),
          page("rent-adjustments"),
          page("fixed-term"),
          page("move-out-checklist"),
          GuideReminders(),
          GuideComms(),
          GuideTemplates(),
          page("bank-sync"),
          page("reports-section"),
          GuideContractors(),
          GuideMaintenance(),
          GuideInspections(),
          GuideTribunal(),
          GuideApplicants(),
          GuideApplicantCreditCheck(),
          GuideBondLodgement(),
          page("healthy-homes-howto"),
          page("email-alias-howto"),
          GuideACLRoles(),
          GuideTeamAccess(),
          GuideOwnerShares(),
          GuideSharedAccountAccess(),
          GuideNotificationPrefs(),
          GuideHealthyHomesAlerts(),
          GuideActivityFilter(),
          GuideNZBN(),
          GuideXeroIntegration(),
          GuidePomrel(),
          GuideSelfHosted(),
          page("security-howto"),
          page("mobile-howto")};
}

// A card is id, link, title, intro, rows and the New Zealand mark, in the member order of
// HelpCard; a row is title, description and catalogue number. The numbers belong to the texts and
// not to the places: properties has 1, 3 and 4, so a new row takes an unused number and existing
// ones keep theirs, otherwise translations would move to the wrong row.
std::vector<HelpCard> buildCards() {
  // An empty link stands for a subject without a page to open, such as notices or mobile, and
  // helpSection then draws no link. The descriptions of notices rows 1, 3 and 4 and of
  // inspections-section row 4 are not used as written: HelpCards replaces them on its copy.
  return {
      {"dashboard",
       "/app/",
       "Dashboard",
       "What needs your attention today, across every property.",
       {{"Overdue rent alerts", "Tenancies behind on rent, with the amount and days overdue.", 1},
        {"Arrears card", "Total arrears owing, with a link to the steps you can take.", 2},
        {"Reminders panel", "Reminders due soon or overdue, ready to tick off.", 3},
        {"Property rent status", "Each property's rent and whether it is paid up.", 4}},
       false},
      {"properties",
       "/app/properties",
       "Properties",
       "Every rental you own or manage, with its details and records.",
       {{"Add/edit/delete properties", "Address lookup fills in suburb, city and postcode.", 1},
        {"Rent schedule", "The rent each property earns, and how often it is due.", 3},
        {"Gross yield", "Annual rent as a share of the property's estimated value.", 4}},
       false},
      {"tenants",
       "/app/tenants",
       "Tenants",
       "The people who rent from you and how to reach them.",
       {{"Tenant profiles", "Name, e-mail, phone and notes in one place.", 1},
        {"Linked tenancies", "Every tenancy a tenant has held, past and present.", 2},
        {"Co-tenants/boarders", "Several tenants on one tenancy, each with their own contact details.", 3},
        {"Deactivate tenant", "Move former tenants out of the list without losing their history.", 4}},
       false},
      {"tenancies",
       "/app/tenancies",
       "Tenancies",
       "The agreement between a property and its tenants.",
       {{"Create/edit tenancies", "Property, tenants, rent, frequency, start date and bond.", 1},
        {"Active status", "Active and ended tenancies kept apart in the list.", 2},
        {"Rent amount display", "Rent shown per week as well as per payment period.", 3},
        {"Fixed-term support", "End dates, renewal letters and a reminder before the term ends.", 4}},
       false},
      {"applicants",
       "/app/applicants",
       "Applicants",
       "People applying to rent your properties.",
       {{"View shared profiles", "Applicants share their rental profile with you from the applicant portal.", 1},
        {"Status workflow", "Move each applicant through invited, applied, approved, leased or declined.", 2},
        {"Property selection", "See which of your properties each applicant applied for.", 3},
        {"Invite prospective tenants", "E-mail an invitation to build their profile in TallowBrook Apply.", 4},
        {"Private notes", "Notes only you can see on each applicant.", 5},
        {"Unviewed badge", "The sidebar counts applications you have not opened yet.", 6},
        {"Pomrel tab", "The applicant's rent payment reputation, when they have one.", 7},
        {"Credit check (LL-paid)",
         "A credit check with the applicant's consent, paid by you by card; free to reopen for 30 days.", 8}},
       false},
      {"transactions",
       "/app/transactions",
       "Transactions",
       "Money in and out, matched to tenancies and expenses.",
       {{"Manual transactions", "Record cash and other payments outside your bank import.", 1},
        {"Auto-matching", "Rent payments matched to tenancies by amount, name and reference.", 2},
        {"Ignore debits", "Outgoing payments are left out of rent matching.", 3},
        {"Manual assign", "Assign a payment to a tenancy yourself.", 4},
        {"Ignore button", "Hide transfers and other payments that are not rent.", 5},
        {"CSV import", "Load transactions from your bank's export.", 6},
        {"Run matching", "Match again after adding a tenancy or changing a reference.", 7}},
       false},
      {"documents",
       "/app/documents",
       "Documents",
       "Leases, notices, receipts and photos, kept together.",
       {{"Upload files", "PDF, Word, Excel and images up to 10 MB.", 1},
        {"Secure storage", "Files are private to your account and the people you give access.", 2},
        {"Link to property/tenant/tenancy", "A document shows on the records it belongs to.", 3},
        {"Camera capture on mobile", "Photograph a paper document straight from your phone.", 4},
        {"Image to PDF conversion", "Photos of documents become PDFs.", 5},
        {"Description auto-fill", "The description starts from the file name.", 6},
        {"Digital signatures", "Sign a PDF yourself.", 7},
        {"E-sign with tenant", "Send a document for the tenant's electronic signature.", 8},
        {"Signature verification", "Anyone can check a signed document on the public verification page.", 9}},
       false},
      {"crm",
       "/app/crm",
       "Communications",
       "A record of every conversation with tenants and contractors.",
       {{"Add notes", "Log calls, visits and messages with the date.", 1},
        {"Filter by entity", "Show the communications about one property, tenant or tenancy.", 2},
        {"Audit trail", "Entries keep their date and author, building a record for disputes.", 3}},
       false},
      {"reminders",
       "/app/reminders",
       "Reminders",
       "Dates you must not miss.",
       {{"Create reminders", "A title, a due date and notes; many are created for you with each tenancy.", 1},
        {"Urgency colours", "Red when overdue, amber when due today.", 2},
        {"Mark complete", "Tick a reminder off when it is done.", 3}},
       false},
      {"notices",
       "",
       "Notices & Letters",
       "Notices and letters generated from the tenancy's own details.",
       {{"Rent adjustment notice", "A rent increase notice with the earliest lawful start date.", 1},
        {"Fixed-term renewal letter", "Options for the tenant as a fixed term ends.", 2},
        {"Arrears notice", "A notice to remedy unpaid rent, with the amount owing.", 3},
        {"12-month rule", "A rent increase before 12 months since the last one is refused.", 4},
        {"Auto-reminders", "Reminders for the notice deadlines of each tenancy.", 5}},
       false},
      {"eot",
       "",
       "Move-out Checklist",
       "The end of a tenancy, from notice to bond refund.",
       {{"8-step checklist",
         "Notice, meters, inspection, keys, utilities, bond claim, bond release, forwarding address.", 1},
        {"Progress bar", "How many steps are done.", 2},
        {"Skip steps", "Mark steps that do not apply as N/A.", 3},
        {"Notice tracking", "Who gave notice, when and how.", 4}},
       false},
      {"tribunal",
       "/app/tribunal",
       "Tribunal Cases",
       "Prepare an application to the Tenancy Tribunal.",
       {{"Case management", "One case per dispute, with its application number, hearing date and decision.", 1},
        {"Damage claims",
         "Itemised damage with replacement cost, install date and useful life, so the claim allows for age.", 2},
        {"Printable report", "A case summary and evidence bundle to print or file.", 3}},
       true},
      {"healthy-homes",
       "",
       "Healthy Homes",
       "The Healthy Homes Standards for each rental.",
       {{"Five standards", "Heating, insulation, ventilation, moisture and drainage, draught stopping.", 1},
        {"Compliance dates", "The date each standard was met, or that it is exempt.", 2},
        {"Per-property", "Recorded on each property's form, with a badge in the property list.", 3}},
       true},
      {"tradies",
       "/app/tradies",
       "Contractors",
       "The tradespeople and services you call on.",
       {{"Contact types", "Plumbers, electricians, gardeners, locksmiths and other trades.", 1},
        {"Fields", "Business name, contact person, phone, e-mail and notes.", 2},
        {"Multi-property assignment", "Link a contractor to the properties they look after.", 3}},
       false},
      {"maintenance-section",
       "/app/maintenance",
       "Maintenance",
       "Repairs from request to completion.",
       {{"Create requests", "A description and priority, from low to urgent, for the property concerned.", 1},
        {"Status tracking", "Reported, assigned, in progress, completed or cancelled.", 2},
        {"Cost tracking", "What each job cost.", 3}},
       false},
      {"inspections-section",
       "",
       "Inspections",
       "Property inspections and their reports.",
       {{"Inspection types", "Pre-tenancy, routine, final, maintenance and other inspections.", 1},
        {"Room documentation", "Condition notes and photos room by room.", 2},
        {"Print report", "A printable report to share with the tenant.", 3},
        {"Auto reminders", "Routine inspections are reminded for you.", 4}},
       false},
      {"bank",
       "/app/bank",
       "Bank Accounts",
       "Bring your bank transactions in.",
       {{"CSV import", "Upload your bank's statement export.", 1},
        {"Smart column detection", "Date, amount and description columns found for you.", 2},
        {"Custom templates", "Save a column mapping for a bank whose layout is not recognised.", 3}},
       false},
      {"expenses-section",
       "/app/expenses",
       "Expenses",
       "What your properties cost to run.",
       {{"Expense categories", "Categories that follow the tax return.", 1},
        {"GST tracking", "GST recorded on each expense where you are registered.", 2},
        {"Filtering", "By property, category and date.", 3},
        {"P&L integration", "Expenses flow into the Profit & Loss report.", 4}},
       false},
      {"reports",
       "/app/reports",
       "Reports",
       "Financial summaries of your portfolio.",
       {{"P&L report", "Income, expenses and net result by property and month.", 1},
        {"Property report", "Rent, value and gross yield of each property.", 2},
        {"Tenancy report", "Rent expected and received for each tenancy.", 3},
        {"Tax summary", "Income and deductions for your tax return.", 4},
        {"Market rent", "Your rent against the local median.", 5}},
       false},
      {"settings",
       "/app/settings",
       "Settings",
       "Your account, security and preferences.",
       {{"Profile", "Name, contact details and company, as letters print them.", 1},
        {"Password", "Change it through a reset link sent to your e-mail.", 2},
        {"Two-factor authentication (TOTP)", "A code from an authenticator app at every sign-in.", 3},
        {"Google login", "Sign in with your Google account.", 4},
        {"Tax settings", "The tax label and rate on reports and invoices.", 5},
        {"Subdomain", "Your account's own address.", 6},
        {"Custom domain", "Not offered in the cloud service; a self-hosted server runs at your own address.", 7}},
       false},
      {"notifications-section",
       "",
       "Notifications",
       "Alerts inside the application.",
       {{"Bell icon", "The bell in the top bar opens your notifications.", 1},
        {"Unread count", "The number of notifications you have not read.", 2},
        {"Mark read", "Mark one or all notifications as read.", 3}},
       false},
      {"mobile",
       "",
       "Mobile App",
       "TallowBrook on your phone, installed from the browser.",
       {{"Android", "Install from Chrome's menu.", 1},
        {"iPhone / iPad", "Add to the Home Screen from Safari's Share menu.", 2},
        {"How it works", "The same application full screen, no app store needed.", 3},
        {"Notifications", "The bell shows new alerts when you open the app.", 4}},
       false},
  };
}

// Called once, through HelpNZResources. Group titles and intros are catalogue keys that HelpPage
// translates; the links' own titles and descriptions are finished English, written out as they
// are.
std::vector<NZResourceGroup> buildResources() {
  // Reads the New Zealand record by its code, whichever jurisdiction the request has, as HelpPage
  // shows these groups only under New Zealand law and they are built without a request at hand.
  const jurisdiction::Config& nz = jurisdiction::GetByCode("NZ");
  // The record's figures go into the texts at this point, so a link's title and description cannot
  // disagree. With 60 days and 12 months, for example, the title reads "Rent Increase Notice
  // (60-day)" and the description speaks of 60 days' written notice and one increase every 12
  // months.
  const std::string notice = std::to_string(nz.RentIncreaseNoticeDays);
  const std::string every = std::to_string(nz.RentIncreaseFreqMonths);
  // Both bases end without a slash; the paths joined to them must begin with one.
  const std::string ts = "https://www.tenancy.govt.nz";
  const std::string leg = "https://www.legislation.govt.nz";
  return {
      {"ll.help.forms_templates",
       "ll.help.forms_intro",
       {{"Tenancy Agreement (Fixed-term & Periodic)", "Standard residential tenancy agreement template.",
         ts + "/starting-a-tenancy/tenancy-agreements/", "tenancy.govt.nz"},
        {"Bond Lodgement (Bond 1 Form)",
         "Lodge a bond with Tenancy Services within " + std::to_string(nz.BondLodgementDays) +
             " working days of receipt.",
         ts + "/rent-bond-and-bills/bond/lodging-a-bond/", "tenancy.govt.nz"},
        {"Bond Refund (Bond 3 Form)", "Apply for a full or partial bond refund at tenancy end.",
         ts + "/rent-bond-and-bills/bond/refunding-a-bond/", "tenancy.govt.nz"},
        {"Rent Increase Notice (" + notice + "-day)",
         "Give at least " + notice +
             " days' written notice before a rent increase, and no more than one increase "
             "every " +
             every + " months.",
         ts + "/rent-bond-and-bills/rent/increasing-rent/", "tenancy.govt.nz"},
        {"Notice to End Tenancy", "Forms and timelines for ending fixed-term and periodic tenancies.",
         ts + "/ending-a-tenancy/giving-notice-to-end-tenancy/", "tenancy.govt.nz"},
        {"Rent Summary Sheet", "Track rent payments - useful for arrears disputes and Tenancy Tribunal applications.",
         ts + "/assets/forms-templates/rent-summary-sheet.xlsx", "tenancy.govt.nz"},
        {"Inspection Report Template", "Record the property condition at start and end of tenancy.",
         ts + "/maintenance-and-inspections/inspections/", "tenancy.govt.nz"}}},
      {"ll.help.key_websites",
       "ll.help.websites_intro",
       {{"Tenancy Services",
         "Official government guide to all landlord and tenant rights and obligations under the RTA.", ts + "/",
         "tenancy.govt.nz"},
        {"Tenancy Tribunal", "Apply for a hearing to resolve disputes about rent, bonds, or damage.",
         ts + "/disputes/tribunal/", "tenancy.govt.nz"},
        {"Ministry of Housing & Urban Development",
         "Housing policy, Healthy Homes Standards oversight, and affordability data.", "https://www.hud.govt.nz/",
         "hud.govt.nz"},
        {"Real Estate Agents Authority (REAA)", "Licensing body for property managers acting as real estate agents.",
         "https://www.rea.govt.nz/", "rea.govt.nz"},
        {"Community Law Centres", "Free legal advice including tenancy matters for eligible individuals.",
         "https://communitylaw.org.nz/", "communitylaw.org.nz"},
        {"Citizens Advice Bureau", "Free information on rights and responsibilities for landlords and tenants.",
         "https://www.cab.org.nz/", "cab.org.nz"}}},
      {"ll.help.legislation",
       "ll.help.legislation_intro",
       {{"Residential Tenancies Act 1986 (as amended 2024)",
         "The primary law governing all residential tenancies in NZ. The 2024 amendments restored 90-day no-cause "
         "notice to end a periodic tenancy and allowed pet bonds.",
         leg + "/act/public/1986/0120/latest/DLM94278.html", "legislation.govt.nz"},
        {"Healthy Homes Standards",
         "Mandatory heating, insulation, ventilation, moisture/drainage, and draught-stopping standards. Compliance "
         "dates vary by tenancy start date.",
         ts + "/healthy-homes/", "tenancy.govt.nz"},
        {"Privacy Act 2020",
         "Governs how you collect, store, and use tenant personal information. Includes requirements to store data "
         "securely and only use it for the purpose collected.",
         leg + "/act/public/2020/0031/latest/LMS23223.html", "legislation.govt.nz"},
        {"Building Act 2004",
         "Sets minimum standards for building work, including rental property maintenance obligations.",
         leg + "/act/public/2004/0072/latest/DLM306036.html", "legislation.govt.nz"},
        {"Unit Titles Act 2010",
         "Applies to apartments and units in a body corporate - relevant for rules on tenants in unit title "
         "properties.",
         leg + "/act/public/2010/0022/latest/DLM1160400.html", "legislation.govt.nz"}}},
      {"ll.help.industry_orgs",
       "ll.help.industry_intro",
       {{"NZ Property Investors' Federation (NZPIF)",
         "National body for residential property investors - advocacy, education, and local association network.",
         "https://www.nzpif.org.nz/", "nzpif.org.nz"},
        {"Auckland Property Investors' Association (APIA)",
         "Largest regional landlord association - events, resources, and member discounts.", "https://www.apia.org.nz/",
         "apia.org.nz"},
        {"Real Estate Institute of NZ (REINZ)", "Market data, median prices, and Days to Sell reports by region.",
         "https://www.reinz.co.nz/", "reinz.co.nz"},
        {"CoreLogic NZ", "Property data, valuations, and rental yield analytics.", "https://www.corelogic.co.nz/",
         "corelogic.co.nz"},
        {"Barfoot & Thompson Rental Market Reports", "Regular rental price indices by Auckland suburb.",
         "https://www.barfoot.co.nz/market-reports", "barfoot.co.nz"}}},
  };
}

}  // namespace

const std::vector<HowToGuide>& HelpPageGuides() {
  // A function-local static is built on the first call, once even when threads arrive together,
  // and later calls return the same list. It must stay constant: pageGuideByID gives out
  // references into it.
  static const std::vector<HowToGuide> guides = buildPageGuides();
  return guides;
}

const std::vector<HowToGuide>& HelpHowToEntries() {
  // Building this list calls HelpPageGuides through pageGuideByID, which sets up that static
  // first. This works because buildPageGuides does not ask for this list; a call back would
  // re-enter an initialisation still running, which the language leaves undefined.
  static const std::vector<HowToGuide> entries = buildEntries();
  return entries;
}

// Rewrites the rows that state law, finding cards by ID and rows by their number N. An ID or
// number that no longer matches is passed over without an error and leaves the general text
// standing, so the values compared here must follow buildCards.
std::vector<HelpCard> HelpCards(const jurisdiction::Config& rules) {
  static const std::vector<HelpCard> cards = buildCards();
  // The copy is what gets edited. The static list is shared by all requests, so writing to it
  // would carry one jurisdiction's wording into the next request and let threads write to it at
  // once.
  std::vector<HelpCard> out = cards;
  const std::string months = std::to_string(rules.RentIncreaseFreqMonths);
  const jurisdiction::NoticeText texts = rules.NoticeTexts();
  for (auto& c : out) {
    // This card is handled before the continue below, which skips cards other than notices; placed
    // after it, the row would keep its general text.
    if (c.ID == "inspections-section") {
      // InspectionNoticePeriod is followed by a bare apostrophe, so the record has to supply a
      // plural period: "7 days", for example, gives "at least 7 days' written notice".
      for (auto& r : c.Rows)
        if (r.N == 4)
          r.Desc = "Routine inspections are reminded for you; the law allows them " + texts.InspectionLimit +
                   ", with at least " + texts.InspectionNoticePeriod + "' written notice.";
    }
    if (c.ID != "notices") continue;
    // Rows are recognised by N and not by position, so their order in the card may change freely
    // and the tests can stand in a different order too.
    for (auto& r : c.Rows) {
      // The flag chooses the opening words, because an arrears notice ends the tenancy in one kind
      // of jurisdiction and asks for the breach to be remedied in the other; the legal reference
      // and the ending are common to both.
      if (r.N == 3)
        r.Desc = (texts.ArrearsNoticeEndsTenancy ? "A notice ending the tenancy for unpaid rent under "
                                                 : "A notice to remedy unpaid rent under ") +
                 texts.ArrearsLegRef + ", with the amount owing.";
      // The period is worded by tenancy::RentIncreaseNoticeText, the same function the reminders
      // guide and the state resources use, so the three places give one period.
      if (r.N == 1)
        r.Desc =
            "A rent increase notice with the earliest lawful start date, counted from the day the tenant receives "
            "it (" +
            tenancy::RentIncreaseNoticeText(rules) + "' notice).";
      // Here the title changes too, since it holds the number: a record with 6 months gives
      // "6-month rule" and "before 6 months since the last one".
      if (r.N == 4) {
        r.Title = months + "-month rule";
        r.Desc = "A rent increase before " + months + " months since the last one is refused.";
      }
    }
  }
  // The worded texts are fallbacks: helpSection passes them to helpT, and a catalogue entry for
  // the same card and row number is shown instead. A translation of one of these rows therefore
  // has to hold for each jurisdiction that uses it.
  return out;
}

namespace {

// Months count from 1: 4 gives (4 + 11) % 12 = 3, "April", and 1 gives 0, "January". Adding 11
// rather than taking away 1 keeps the remainder from going negative when m is 0.
std::string monthName(int m) {
  static const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
  return names[(m + 11) % 12];
}

// "1 April to 31 March": the tax year of the jurisdiction.
std::string taxYearText(const jurisdiction::Config& rules) {
  using namespace std::chrono;
  // 2001 only serves as a year to count in. As it has no 29 February, a tax year starting on 1
  // March ends on "28 February". The start month and day must form a real date for the subtraction
  // below to mean anything.
  const year_month_day first{year{2001}, month{unsigned(rules.TaxYearStartMonth)},
                             day{unsigned(rules.TaxYearStartDay)}};
  // year_month_day has no day arithmetic, so the date goes through sys_days and back: 1 April 2001
  // less one day is 31 March, and 1 July gives 30 June.
  const year_month_day last{sys_days{first} - days{1}};
  return std::to_string(rules.TaxYearStartDay) + " " + monthName(rules.TaxYearStartMonth) + " to " +
         std::to_string(unsigned(last.day())) + " " + monthName(int(unsigned(last.month())));
}

// i counts from 0 while the catalogue counts from 1, so index 2 here is the step read as
// step3_title. Title and body are replaced together. An index past the end is ignored: a guide
// with fewer steps keeps those it has and does not gain new ones.
void setStep(HowToGuide& g, std::size_t i, std::string title, std::string body) {
  if (i < g.Steps.size()) g.Steps[i] = {std::move(title), std::move(body)};
}

// Works on its own copy of the guide and rewrites it along one of three paths: no bond authority,
// New Zealand, or an authority the user lodges with directly. The id is left as it was on each
// path, so the entry keeps its anchor and catalogue keys.
HowToGuide bondGuide(HowToGuide g, const jurisdiction::Config& rules) {
  const jurisdiction::NoticeText texts = rules.NoticeTexts();
  // Step bodies are markup: the record's names go in escaped.
  const std::string name = Escape(rules.Name), authority = Escape(rules.BondAuthorityName);
  // An empty authority name is the record's sign that there is no bond to lodge; the same test
  // drops bond lodgement from the reminders guide and picks the deposit row in HelpStateResources.
  if (rules.BondAuthorityName.empty()) {
    // Nothing to lodge: the landlord holds the deposit.
    g.Title = "Security Deposits (" + rules.Short + ")";
    // Title and intro take rules.Short and rules.Name unescaped, since entry() writes them as text
    // and the escaped copies would show their entities to the reader. The steps below use the
    // escaped ones.
    g.Intro = "How a security deposit is held in " + rules.Name + ".";
    g.Steps = {{"Your duty", "In " + name +
                                 " there is no bond authority: the landlord or agent holds the security "
                                 "deposit in trust, so there is nothing to lodge."},
               {"Record it",
                "Enter the deposit on the tenancy's <strong>Edit</strong> tab so the tenancy shows what you "
                "hold."},
               {"Refunds", "At the end of a tenancy record the refund on the <strong>Move-out</strong> tab."}};
    g.QuickSteps = {{"Record it", "Enter the deposit on the tenancy's <strong>Edit</strong> tab."}};
    return g;
  }
  // BondLodgementText stands between "lodged with" the authority and "of receiving it", so it has
  // to be a phrase that fits there, such as "within 10 working days". The quick steps and the bond
  // row of HelpStateResources rely on the same form.
  const std::string duty =
      "A bond must be lodged with " + authority + " " + texts.BondLodgementText + " of receiving it.";
  // Only the first step and the last quick step are reworded; the rest of the guide stays as it
  // came. back() needs a guide that has at least one quick step.
  if (rules.Country == "NZ") {
    setStep(g, 0, "Your duty", duty + " TallowBrook lodges it with the government bond service for you.");
    g.QuickSteps.back() = {std::to_string(rules.BondLodgementDays) + " working days",
                           "Lodge with " + authority + " " + texts.BondLodgementText + " of receiving the bond."};
    return g;
  }
  // The other jurisdictions with an authority get new steps throughout, because bonds there are
  // lodged by the user and not through the application, which changes the whole course of the
  // guide.
  g.Title = "Bond Lodgement (" + rules.Short + ")";
  g.Intro = "Lodge bonds with " + rules.BondAuthorityName + " and keep the record with the tenancy.";
  g.Steps = {{"Your duty", duty},
             {"Lodge with the authority",
              "Lodge the bond with " + authority + " yourself; TallowBrook does not lodge bonds in " + name + "."},
             {"Record it",
              "Enter the bond and the authority's reference on the tenancy's <strong>Edit</strong> tab as "
              "your evidence of lodgement."},
             {"Refunds", "At the end of a tenancy the refund is claimed from " + authority +
                             "; record it on the <strong>Move-out</strong> tab."}};
  g.QuickSteps = {{"Lodge", "Lodge the bond with " + authority + "."},
                  {"Deadline", "Lodge " + texts.BondLodgementText + " of receiving the bond."}};
  return g;
}

// The guide as the jurisdiction's law words it, or nothing where its subject does not exist there.
std::optional<HowToGuide> lawfulGuide(HowToGuide g, const jurisdiction::Config& rules) {
  // Cases guarded by !nz replace wording that stands for New Zealand. The bond, reminders and
  // inspections cases lack that guard, because their periods come from the record and New
  // Zealand's own go in the same way.
  const bool nz = rules.Country == "NZ";
  const jurisdiction::NoticeText texts = rules.NoticeTexts();
  // Tested first, so that a guide without a subject in this jurisdiction is dropped before its
  // text is worked on. The callers test the optional and leave such a guide out.
  if (!nz && (g.ID == "healthy-homes-howto" || g.ID == "healthy-homes-alerts" || g.ID == "nzbn-setup"))
    return std::nullopt;
  if (g.ID == "bond-lodgement") return bondGuide(std::move(g), rules);
  if (g.ID == "reminders-howto") {
    // The sentence is assembled from the record: the inspection interval in months, the notice
    // period, and how often rent may rise. With no bond authority the last part is an empty string
    // and the sentence ends at "the end of a fixed term."
    setStep(g, 2, "Created for you",
            "Every new tenancy adds reminders for the routine inspection every " +
                std::to_string(tenancy::InspectionIntervalMonths(rules)) + " months, the rent-notice deadline (" +
                tenancy::RentIncreaseNoticeText(rules) +
                "' notice before the rent may next rise), rent-review "
                "eligibility (an increase at most " +
                tenancy::RentIncreaseIntervalText(rules) +
                "), the end of a fixed "
                "term" +
                (rules.BondAuthorityName.empty() ? std::string() : " and bond lodgement") + ".");
    // The compliance label lands inside a step body, which is markup, hence Escape; index 4 is the
    // guide's fifth step.
    setStep(g, 4, "Other deadlines",
            "Add your own for insurance renewals, smoke-alarm checks, " + Escape(rules.ComplianceLabel) +
                " work or anything else with a date.");
  } else if (g.ID == "inspections-howto") {
    // Index 3 carries no figure from the record and is the same for each jurisdiction; index 4
    // below states the law.
    setStep(
        g, 3, "Complete it",
        "Completing an inspection makes the report, adds an entry to the tenancy's timeline and sets a reminder for "
        "the next routine inspection.");
    // With a limit phrase such as "once every 3 months" and a period of "7 days", the sentence
    // reads "routine inspections may be made once every 3 months, with at least 7 days' written
    // notice".
    setStep(g, 4, "How often",
            "Under the " + Escape(rules.PrimaryLegislation) + ", routine inspections may be made " +
                texts.InspectionLimit + ", with at least " + texts.InspectionNoticePeriod +
                "' written notice; the schedule shows when the next "
                "one is allowed.");
  } else if (!nz && g.ID == "notification-prefs") {
    // Index 6 is the seventh step; the rest of the preferences guide is left alone.
    setStep(g, 6, "Always sent", "The weekly digest has its own setting; account-security e-mails are always sent.");
  } else if (!nz && g.ID == "xero-integration") {
    // The NZBN is New Zealand's: elsewhere suppliers' e-invoices are matched by name.
    setStep(g, 3, "Inbound Peppol bills",
            "E-invoices from suppliers are matched to a property by the supplier's name.");
  } else if (!nz && g.ID == "comms-howto") {
    setStep(g, 1, "Why it matters",
            "A complete log is your evidence if a dispute reaches the " + Escape(rules.TribunalName) +
                ": what was said, when and "
                "to whom.");
  } else if (!nz && g.ID == "tribunal-howto") {
    g.Title = "Tribunal Preparation";
    // TribunalName goes in unescaped here and escaped in the case above: this is the intro,
    // written as text, while that one is a step body. The guide's steps keep their wording.
    g.Intro = "Prepare and track cases for the " + rules.TribunalName + ".";
  } else if (!nz && g.ID == "expenses") {
    // For a record starting on 1 July the example in the filter step reads "one financial year
    // from 1 July to 30 June". The text needs no Escape, as taxYearText yields only numbers, month
    // names and "to".
    setStep(g, 2, "Filter",
            "Filter by property and date range, for example one financial year from " + taxYearText(rules) + ".");
  } else if (!nz && g.ID == "pm-compliance") {
    // Step bodies are markup: the record's labels ("Locks & Deadbolts") go in escaped.
    std::string items;
    // Puts ", " before each label except the first, so labels A and B give "A, B". The step below
    // closes the list with a full stop.
    for (const auto& c : rules.ComplianceItems) items += (items.empty() ? "" : ", ") + Escape(c.Label);
    g.Intro = "Keep every property compliant with " + rules.Name + "'s " + rules.ComplianceLabel + " requirements.";
    setStep(g, 1, "The requirements", items + ".");
  }
  // A guide that met no case comes back with its text unchanged, so a new guide that depends on
  // the jurisdiction shows its general wording until it gets a case here.
  return g;
}

}  // namespace

// Passes a copy of each shared guide to lawfulGuide, so the static list is left as built. The
// result keeps the page order, is made anew on every call and belongs to the caller; it can be
// shorter than the shared list, as dropped guides leave no gap.
std::vector<HowToGuide> HelpHowToEntriesFor(const jurisdiction::Config& rules) {
  std::vector<HowToGuide> out;
  for (const HowToGuide& g : HelpHowToEntries())
    if (auto own = lawfulGuide(g, rules)) out.push_back(std::move(*own));
  return out;
}

// Runs the manager guides through the same cases, so a guide with one of the ids tested in
// lawfulGuide is worded or dropped here as well. A manager's help page calls this and
// HelpHowToEntriesFor with the same rules.
std::vector<HowToGuide> HelpPMGuidesFor(const jurisdiction::Config& rules) {
  std::vector<HowToGuide> out;
  for (const HowToGuide& g : PMHowToGuides())
    if (auto own = lawfulGuide(g, rules)) out.push_back(std::move(*own));
  return out;
}

// Returns six rows in a fixed order: tribunal, bond or deposit, statute, rent increases, entry,
// and breaches. The texts are put together without Escape because nzResourceGroup writes them with
// Text, unlike the guides' step bodies. The last four rows link to the tribunal's page.
std::vector<nzResource> HelpStateResources(const jurisdiction::Config& rules) {
  const auto texts = rules.NoticeTexts();
  auto domain = [](const std::string& url) {
    std::string d = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
    d = d.substr(0, d.find('/'));
    return d.starts_with("www.") ? d.substr(4) : d;
  };
  std::vector<nzResource> out;
  out.push_back({rules.TribunalName,
                 "Hears tenancy disputes in " + rules.Name + ": rent, bond, repairs and ending a tenancy.",
                 rules.TribunalURL, domain(rules.TribunalURL)});
  // Either branch adds exactly one row, so the reader finds a statement about bonds in both cases:
  // where to lodge, or that there is nothing to lodge.
  if (!rules.BondAuthorityName.empty())
    out.push_back({rules.BondAuthorityName, "Bonds are lodged here " + texts.BondLodgementText + " of receiving them.",
                   rules.BondAuthorityURL, domain(rules.BondAuthorityURL)});
  else
    out.push_back({"Security deposits",
                   "In " + rules.Name +
                       " the landlord holds the security deposit; there is no bond "
                       "to lodge.",
                   rules.BondAuthorityURL, domain(rules.BondAuthorityURL)});
  out.push_back({rules.PrimaryLegislation, "The law of residential tenancies in " + rules.Name + ".", rules.TribunalURL,
                 domain(rules.TribunalURL)});
  // The cap sentence is added only when the record has a cap. The code supplies the space before
  // it and the full stop after it, so RentCapDescription has to come without a full stop of its
  // own.
  out.push_back({"Rent increases",
                 "At least " + tenancy::RentIncreaseNoticeText(rules) +
                     "' written notice, counted from "
                     "the day the tenant receives it, and at most one increase " +
                     tenancy::RentIncreaseIntervalText(rules) + " (" + rules.RentIncreaseLegRef + ")." +
                     (rules.HasRentCap ? " " + rules.RentCapDescription + "." : ""),
                 rules.TribunalURL, domain(rules.TribunalURL)});
  // The hours are whole numbers with ":00" added, so a record with 8 and 18 reads "between 8:00
  // and 18:00". The notice period and the limit are the same phrases the inspections guide uses,
  // which keeps the two in step.
  out.push_back({"Entry and inspections",
                 "At least " + texts.InspectionNoticePeriod +
                     "' written notice before entry, "
                     "between " +
                     std::to_string(rules.EntryHoursStart) + ":00 and " + std::to_string(rules.EntryHoursEnd) +
                     ":00; routine inspections " + texts.InspectionLimit + ".",
                 rules.TribunalURL, domain(rules.TribunalURL)});
  // The breach period is a plain count of days, so a value of 14 reads "gives 14 days"; for unpaid
  // rent the row quotes only the legal reference.
  out.push_back({"Breaches and unpaid rent",
                 "A breach notice under " + texts.BreachLegRef + " gives " + std::to_string(rules.BreachNoticeDays) +
                     " days; for unpaid rent, " + texts.ArrearsLegRef + ".",
                 rules.TribunalURL, domain(rules.TribunalURL)});
  return out;
}

// Needs no jurisdiction argument, as the groups describe New Zealand alone and are fixed after the
// first call. HelpPage loops over the returned reference without copying the list.
const std::vector<NZResourceGroup>& HelpNZResources() {
  static const std::vector<NZResourceGroup> groups = buildResources();
  return groups;
}

}  // namespace html
