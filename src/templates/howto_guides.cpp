// The built-in texts of the how-to guides (English). Catalogue entries replace them per field.
#include "templates/howto.h"

namespace html {

// The braces fill HowToGuide in field order: ID, Title, Intro, the full Steps, then QuickSteps.
// The two lists have the same type, so swapping them would still compile and would put the long
// form into the empty state. The ID is also part of the catalogue key: renaming "first-steps"
// would cut the guide off from its entries under "ll.howto.first_steps." and bring the built-in
// English back in other languages.
HowToGuide GuideFirstSteps() {
  // A new object with its own strings and vectors is built on each call, so a caller may keep or
  // change its copy. The order of steps matters to the reader, because the tenancy form asks for a
  // property and a tenant that must exist by then. The quick steps keep that order and are looked
  // up by place: the tenancy step is "qstep3_title" and "qstep3_desc", and a step inserted before
  // it would be shown with catalogue texts written for another one.
  return {
      "first-steps",
      "First Steps - Getting Started",
      "Set up your first property, tenant and tenancy in a few minutes.",
      {
          {"Your dashboard",
           "After signing up you land on the <strong>Dashboard</strong>. Its set-up checklist shows what is still to do; each item links straight to the right form."},
          {"Add your first property",
           "Go to <strong>Properties &rarr; Add property</strong>. Start typing the address and pick it from the suggestions: suburb, city and postcode are filled in for you."},
          {"Add your first tenant",
           "Go to <strong>Tenants &rarr; Add tenant</strong> and enter their name, e-mail and phone number."},
          {"Create a tenancy",
           "Go to <strong>Tenancies &rarr; New tenancy</strong>, choose the property and the tenant, then enter the rent, the payment frequency and whether the tenancy is periodic or fixed term."},
          {"Back on the dashboard",
           "The dashboard now shows rent due, arrears, upcoming reminders and anything that needs your attention."},
          {"The tenancy overview",
           "Open a tenancy to see its rent ledger, documents, inspections, maintenance and activity in one place."},
      },
      {
          {"Add a property", "<strong>Properties &rarr; Add property</strong>; the address search fills in the rest."},
          {"Add a tenant", "<strong>Tenants &rarr; Add tenant</strong> with their contact details."},
          {"Create a tenancy",
           "<strong>Tenancies &rarr; New tenancy</strong> links the tenant to the property with the rent and term."},
      }};
}

// The CSV import is described in both lists, in longer and shorter words, so a renamed page or
// button has to be changed twice here and again in any catalogue that holds the entries.
// GuideBankAccounts describes the same import a third time. Screen names in strong tags and the
// arrow entity are possible because a Body is written out as markup; a Title is plain text and
// takes neither.
HowToGuide GuideRecordingPayments() {
  return {
      "recording-payments",
      "Recording Rent Payments",
      "Record rent by hand or import it from your bank and let it match itself.",
      {
          {"Add a manual transaction",
           "Go to <strong>Transactions &rarr; Add transaction</strong>, enter the date, amount and reference, and assign it to a tenancy."},
          {"Import a bank CSV",
           "Go to <strong>Bank Accounts &rarr; Import CSV</strong> and upload your bank's statement export. The common New Zealand and Australian bank formats are recognised automatically."},
          {"Automatic matching",
           "Imported payments are matched to tenancies by amount, sender name and the reference fields. Use <strong>Assign</strong> to match one by hand or <strong>Ignore</strong> for payments that are not rent."},
          {"The rent ledger",
           "Each tenancy's <strong>Rent ledger</strong> shows every period, what was paid and when; download it as CSV for your records."},
      },
      {
          {"Add a payment",
           "<strong>Transactions &rarr; Add transaction</strong> for a payment made in cash or outside your bank feed."},
          {"Import your bank statement",
           "Upload a CSV under <strong>Bank Accounts</strong>; rent payments match themselves."},
          {"Check the ledger",
           "Open the tenancy's <strong>Rent ledger</strong> to see what is paid and what is owing."},
      }};
}

// The four quick steps pick out the first, fourth, fifth and seventh full steps, so the numbers of
// the two lists do not line up: merging is the seventh full step but "qstep4_title" in the
// catalogue. The 10 MB limit and the accepted file types are plain words in this text and are not
// read from the upload code, so a change of the limit has to be carried over here by hand.
HowToGuide GuideDocuments() {
  return {
      "managing-documents",
      "Managing Documents",
      "Keep leases, notices, receipts and photos together, signed and verifiable.",
      {
          {"Upload a document",
           "Go to <strong>Documents &rarr; Upload</strong>. PDF, Word, Excel and image files up to 10 MB are accepted; on a phone you can take a photo with the camera."},
          {"Describe and link it",
           "The description is taken from the file name; choose a document type and link it to a property or a tenancy so it shows there too."},
          {"Photos become PDFs",
           "Photos of paper documents are converted to PDF so they print and sign like any other document."},
          {"Sign a PDF",
           "Use <strong>Sign</strong> on a PDF to add your signature. Signed documents carry a public verification link that anyone can use to check them."},
          {"E-sign with a tenant",
           "Use <strong>Send for e-signature</strong> to have a tenant sign. Status badges show who has signed, and the evidence timeline records every step."},
          {"Verify a signature",
           "Anyone can check a signed document on the public verification page; our signing key is published so the check does not depend on us."},
          {"Merge PDFs",
           "Select two or more PDFs and choose <strong>Merge</strong> to combine them into one document, for example for an evidence bundle."},
      },
      {
          {"Upload",
           "<strong>Documents &rarr; Upload</strong> a file or a photo and link it to a property or tenancy."},
          {"Sign", "Sign a PDF yourself; it gets a public verification link."},
          {"E-sign", "Send a document to your tenant for their electronic signature."},
          {"Merge", "Combine several PDFs into one with <strong>Merge</strong>."},
      }};
}

// The id itself ends in "-howto", so the word comes twice in the key:
// "ll.howto.reminders_howto.title". The months (3, 10 and 12) and the day 3 of overdue rent are
// literals that follow the reminder rules kept elsewhere. The 3 months of the routine inspection
// are also stated in GuideInspections, so the two texts need to change together. The quick steps
// carry none of these numbers.
HowToGuide GuideReminders() {
  return {
      "reminders-howto",
      "Reminders",
      "Never miss an inspection, a rent review or a bond deadline.",
      {
          {"Create a reminder",
           "Go to <strong>Reminders &rarr; Add reminder</strong> and enter a title, the due date and any notes."},
          {"Dashboard colours",
           "Reminders show on your dashboard: <strong>red</strong> when overdue, <strong>amber</strong> when due today."},
          {"Created for you",
           "Every new tenancy adds reminders for the routine inspection at 3 months, the rent-notice deadline at 10 months, rent-review eligibility at 12 months, the end of a fixed term and bond lodgement."},
          {"Overdue rent", "When rent is overdue, reminders escalate from day 3 so you can act in time."},
          {"Other deadlines",
           "Add your own for insurance renewals, smoke-alarm checks, Healthy Homes work or anything else with a date."},
      },
      {
          {"Add a reminder", "<strong>Reminders &rarr; Add reminder</strong> with a title and a due date."},
          {"Tick them off", "Mark reminders done from the dashboard as you deal with them."},
      }};
}

// Both lists have two steps on the same two subjects, but the words differ and each list has its
// own texts, so a translation of one does not serve the other. The types of entry are listed in
// brackets in the first full step; a type added to the form needs adding there. GuideTribunal
// points to this log as a place for evidence, which is the reason for the second step.
HowToGuide GuideComms() {
  return {
      "comms-howto",
      "Communications",
      "Keep a record of every call, e-mail, visit and note.",
      {
          {"Log a communication",
           "Go to <strong>Communications &rarr; New entry</strong>, choose the type (phone call, e-mail, text, visit, letter or note), link it to a property or tenant, and add a summary. The date and time default to now."},
          {"Why it matters",
           "A complete log is your evidence if a dispute reaches the Tenancy Tribunal: what was said, when and to whom."},
      },
      {
          {"Create an entry", "Record a call, e-mail or visit under <strong>Communications</strong> as it happens."},
          {"Build an evidence trail", "Link each entry to the property or tenant so the history is complete."},
      }};
}

// The placeholders in square brackets are names the reader is told to type, so they must be
// spelled exactly as the code that fills in a letter expects them. They stand in code tags so that
// the underscores and brackets are seen as part of the name. The catalogues' versions of this step
// must leave them untranslated for the same reason. The quick step mentions the brackets without
// naming a placeholder.
HowToGuide GuideTemplates() {
  return {
      "templates-howto",
      "Communication Templates",
      "Ready-made letters and notices, and your own reusable ones.",
      {
          {"Ready-made letters",
           "The <strong>Common</strong> tab holds letters and notices for everyday situations such as inspection notices and rent reminders."},
          {"Use a template",
           "Choose a template and a tenancy: the details are filled in for you. Inspection and maintenance letters also ask for a date and time."},
          {"Send or keep it",
           "Print it or save it as PDF, copy the text, or e-mail it; e-mailed letters are logged in Communications."},
          {"Your own templates",
           "On the <strong>Custom</strong> tab write your own with placeholders in square brackets, such as <code>[tenant_name]</code> and <code>[property_address]</code>."},
          {"Edit or delete",
           "Change or remove your custom templates at any time; letters already sent are not affected."},
      },
      {
          {"Write a template", "Create a custom template with placeholders in square brackets."},
          {"Use it", "Pick a tenancy and the details are filled in for you."},
      }};
}

// With a single quick step, the loop in EmptyStateWithGuide runs once and asks only for
// "qstep1_title" and "qstep1_desc". Removing that step would not leave the panel empty: it would
// show the two full steps instead, looked up under "qstep1" and "qstep2", so a catalogue entry
// written for the old quick step would then replace the text of the first full step.
HowToGuide GuideContractors() {
  return {
      "contractors",
      "Managing Contractors",
      "Keep your tradespeople's details in one place.",
      {
          {"Add a contractor",
           "Go to <strong>Contractors &rarr; Add contractor</strong>, enter their details and choose a contact type such as plumber or electrician, or type your own."},
          {"Assign to properties",
           "Link contractors to the properties they look after so they are at hand when a repair comes up."},
      },
      {
          {"Add a contractor", "Save your plumber, electrician and other tradies under <strong>Contractors</strong>."},
      }};
}

// The stage names in the second full step are quoted as the reader sees them on screen, so they
// have to follow the labels of the maintenance pages, in each language too. The quick step speaks
// only of "its stages", so a new or renamed stage needs a change in the full step alone. The two
// costs are separate figures, one entered before the work and one after it.
HowToGuide GuideMaintenance() {
  return {
      "maintenance-howto",
      "Maintenance Requests",
      "Track repairs from the first report to the finished job.",
      {
          {"Create a request",
           "From a tenancy's <strong>Maintenance</strong> tab choose <strong>New request</strong> and enter a title, a description, the property, the priority and, if you know it, the contractor."},
          {"Follow its stage",
           "Requests move through <strong>Reported</strong>, <strong>Assigned</strong>, <strong>In Progress</strong> and <strong>Completed</strong>, or <strong>Cancelled</strong>; each stage has its own colour."},
          {"Costs", "Record the estimated cost up front and the actual cost when the job is done."},
      },
      {
          {"Create", "Log a repair from the tenancy's <strong>Maintenance</strong> tab."},
          {"Track", "Move it through its stages until it is completed."},
      }};
}

// The legal notice period and the limit on routine inspections are described without a number; the
// reader is sent to the figure the schedule shows, so a change of law needs no new text here. The
// 3 months to the next routine inspection are written out, and GuideReminders gives the same
// interval. The quick steps begin with the template because the rooms recorded later come from it.
HowToGuide GuideInspections() {
  return {
      "inspections-howto",
      "Property Inspections",
      "Plan, record and report inspections room by room.",
      {
          {"The inspection template",
           "Each property gets an inspection template made from its number of bedrooms and its type; adjust the rooms and items to match."},
          {"Schedule an inspection",
           "Choose routine, pre-tenancy or final. The notice you must give the tenant is shown so the date you pick is lawful."},
          {"Record each room",
           "For every item note its condition, add comments and take photos, on a phone if you like."},
          {"Complete it",
           "Completing an inspection makes the report, adds an entry to the tenancy's timeline and sets a reminder for the next routine inspection 3 months later."},
          {"How often", "Routine inspections are limited by law; the schedule shows when the next one is allowed."},
      },
      {
          {"Set up the template", "Check the rooms and items of the property's inspection template."},
          {"New inspection", "Schedule it, then record each room with notes and photos."},
      }};
}

// Neither PMHowToGuides nor LandlordHowToGuides includes this guide, so code that wants it has to
// call this function by name. When it is passed to EmptyStateWithGuide, the link still carries its
// id, as "/app/help?from=activity-howto#howto". GuideActivityFilter is the listed guide about the
// same log and covers its filters, so a change to how the log works may touch both texts.
HowToGuide GuideActivity() {
  return {
      "activity-howto",
      "Activity Log",
      "Everything that happens on a tenancy, recorded as it happens.",
      {
          {"Recorded for you",
           "Payments, notices, inspections, documents, maintenance and changes to the tenancy are logged automatically with who did them and when."},
          {"Use it",
           "Review the history before a conversation with the tenant, and use it to prepare for the Tribunal."},
      },
      {
          {"Automatic tracking", "Actions on the tenancy appear here without any extra work."},
          {"Review history", "Scroll back to see what happened and when."},
      }};
}

// The ampersand in the name of the profit and loss report is written as an HTML entity because a
// Body goes out as raw markup; in a Title, which is plain text, it would be a bare character. The
// dates of the financial year, 1 April to 31 March, stand only in the third full step. The quick
// step says just "the financial year", so another country's dates need one change.
HowToGuide GuideExpenses() {
  return {
      "expenses",
      "Tracking Expenses",
      "Record property costs so tax time is easy.",
      {
          {"Add an expense",
           "Go to <strong>Expenses &rarr; Add expense</strong> and enter the property, category, description, amount, date, whether it includes GST, and notes."},
          {"Attach the receipt", "Upload the receipt under <strong>Documents</strong> and link it to the property."},
          {"Filter", "Filter by property and date range, for example one financial year from 1 April to 31 March."},
          {"Reports",
           "The <strong>Profit &amp; Loss</strong> and <strong>Tax Summary</strong> reports bring income and expenses together."},
      },
      {
          {"Record", "Add each cost under <strong>Expenses</strong> with its category."},
          {"Filter by date", "Pick a date range such as the financial year."},
          {"See the overall picture", "Open the <strong>Profit &amp; Loss</strong> report."},
      }};
}

// The second quick step, on live bank feeds, has no counterpart among the full steps. It describes
// a state that will change: once feeds exist, the built-in text and each catalogue's
// "qstep2_title" and "qstep2_desc" need replacing, because a catalogue entry hides whatever is
// written here. The other quick step is a short form of the first full step, and
// GuideRecordingPayments describes the same import.
HowToGuide GuideBankAccounts() {
  return {
      "bank-accounts",
      "Importing Bank Transactions",
      "Bring your bank transactions in and let rent match itself.",
      {
          {"Import a CSV",
           "Upload your bank's CSV export under <strong>Bank Accounts</strong>. Known formats are detected; for other banks map the columns once and the mapping is saved as a template."},
          {"Automatic matching", "Imported transactions are matched to tenancies by amount, sender and reference."},
          {"Improve matching",
           "Re-run matching at any time; when you match one sender by hand a few times, the system learns to do it for you."},
      },
      {
          {"Import", "Upload a CSV statement under <strong>Bank Accounts</strong>."},
          {"Live bank sync", "Direct bank feeds are on the way; until then a CSV import takes a minute."},
      }};
}

// The case types and the five statuses are written out as words, not taken from the lists the case
// form uses, so an added type or status has to be entered here as well. Depreciation of damage is
// explained in the third step of both lists, and the two should say the same. The evidence step
// relies on documents and communications being linked to the tenancy, as their own guides tell the
// reader to do.
HowToGuide GuideTribunal() {
  return {
      "tribunal-howto",
      "Tenancy Tribunal Preparation",
      "Prepare and track Tenancy Tribunal cases.",
      {
          {"Create a case",
           "Go to <strong>Tribunal &rarr; New case</strong>, choose the tenancy and the case type: rent arrears, property damage, both, bond dispute, notice issue or other."},
          {"Case details",
           "Record the status (draft, filed, hearing, decided, closed), the application number, the dates, the outcome and the amounts."},
          {"Damage items",
           "List damaged items with their type and useful life; the claim is adjusted for depreciation automatically."},
          {"Evidence",
           "Keep evidence in <strong>Documents</strong> and <strong>Communications</strong>, linked to the tenancy."},
      },
      {
          {"Create", "Open a case for the tenancy under <strong>Tribunal</strong>."},
          {"Track", "Update the status and dates as the case progresses."},
          {"Calculate damage claims", "Add damaged items; the claim allows for depreciation."},
      }};
}

// What an Accountant and a Viewer may do is told again in GuideOwnerShares and GuideACLRoles, so a
// change of rights has to reach all three texts. The same goes for the Manager role, which is
// announced as coming both here and in GuideACLRoles. The quick steps name no role and stay
// correct when the set of roles changes. That revoking takes effect at once is a statement about
// the access code, which must keep it true.
HowToGuide GuideTeamAccess() {
  return {
      "team-access-howto",
      "Team Access (Accountant / Viewer)",
      "Let your accountant or a helper into your account with their own login.",
      {
          {"What team access is",
           "Team access gives another person their own login to your account, with a role that limits what they can do."},
          {"The roles",
           "An <strong>Accountant</strong> sees and exports the financial records; a <strong>Viewer</strong> can look but not change anything. A <strong>Manager</strong> role is coming."},
          {"Invite someone", "Go to <strong>Accounting &rarr; Team Access</strong> and enter their e-mail and role."},
          {"The invitations table",
           "See who is <strong>Invited</strong> or has <strong>Accepted</strong>; cancel an invitation or revoke access there."},
          {"What they see",
           "Invited users switch to your account after signing in and see only what their role allows."},
          {"Safe by design", "Everyone has a separate login, and revoking access takes effect at once."},
      },
      {
          {"Invite", "<strong>Accounting &rarr; Team Access</strong>: enter an e-mail and choose a role."},
          {"Manage access", "Cancel invitations or revoke access at any time."},
      }};
}

// The detail view is described by a count and a list together, "six tabs" and their names, so
// adding a tab means changing both. Statuses are given in the order an applicant passes through
// them, with the refusal last. Inviting is the fifth full step but the third quick one, so its
// catalogue text for the empty state is "qstep3_desc". The condition on the credit check, the
// applicant's consent, is set out in GuideApplicantCreditCheck.
HowToGuide GuideApplicants() {
  return {
      "applicants-howto",
      "Managing Applicants",
      "Review applicant profiles and follow them to a tenancy.",
      {
          {"Shared profiles",
           "Applicants share their profile with you from the applicant portal; new shares appear under <strong>Applicants</strong>."},
          {"The detail view",
           "Each profile has six tabs: Personal, Employment, Address History, Documents, References and Notes."},
          {"Statuses",
           "Move applicants through <strong>Invited</strong>, <strong>Applied</strong>, <strong>Approved</strong>, <strong>Leased</strong> or <strong>Declined</strong>."},
          {"The property", "Record which property the applicant applied for."},
          {"Invite an applicant",
           "Send a prospective tenant an e-mail invitation to TallowBrook Apply to build their profile."},
          {"Private notes", "Add notes only you can see."},
          {"Credit check", "Order a credit check from the applicant page once the applicant has consented."},
      },
      {
          {"View profiles", "Open a shared profile under <strong>Applicants</strong>."},
          {"Track status", "Move each applicant through the statuses."},
          {"Invite", "Invite a prospective tenant to build their profile."},
      }};
}

// The 30 days of the cache stand in four strings: title and body of the fifth full step, and title
// and body of the third quick step. A new period therefore needs "qstep3_title" changed in the
// catalogues as well as "qstep3_desc". The quick steps open with consent, while the full ones tell
// first who pays. Both lists put consent before running or paying for the check, since the text
// says it cannot run without it.
HowToGuide GuideApplicantCreditCheck() {
  return {"applicant-credit-check",
          "Credit Checks on Applicants",
          "Run a credit check on an applicant, with their consent.",
          {
              {"Who pays", "You pay for each check through a card checkout; the tenant never pays."},
              {"Consent first", "The applicant's consent is a legal requirement; the check cannot run without it."},
              {"Run the check", "Open the applicant and choose <strong>Credit check</strong>."},
              {"Read the report",
               "The report shows the bureau's findings; the bureau's internal reference ids are not shown."},
              {"30-day cache", "A report is kept for 30 days; opening it again in that time costs nothing."},
              {"What the tenant sees", "The applicant portal shows the applicant that a check was run."},
          },
          {
              {"Consent first", "Make sure the applicant has consented."},
              {"Pay and read", "Pay by card and read the report straight away."},
              {"30-day cache", "Reopening within 30 days is free."},
          }};
}

// The term of 23 working days is in the first full step and in both title and body of the third
// quick step, so it has to be changed in three strings, plus the catalogues. The cap of 4 weeks'
// rent applies to bond and pet bond added together and is stated only in the full form: with 3
// weeks' rent held as bond, at most 1 week's is left for a pet bond.
HowToGuide GuideBondLodgement() {
  return {
      "bond-lodgement",
      "Bond Lodgement (MBIE API)",
      "Lodge and refund bonds with the government bond service.",
      {
          {"Your duty",
           "A bond must be lodged within 23 working days of receiving it. TallowBrook lodges it with the government bond service for you."},
          {"Lodge from the tenancy",
           "Open the tenancy's <strong>Edit</strong> tab and choose <strong>Lodge bond</strong>."},
          {"The BN reference",
           "The bond number (BN) that comes back is stored with the tenancy as your evidence of lodgement."},
          {"Top-ups", "After a rent increase you may ask for a bond top-up; lodge the extra amount the same way."},
          {"Pet bonds",
           "From 1 December 2025 you may ask for a pet bond; bond and pet bond together may not exceed 4 weeks' rent."},
          {"Refunds", "At the end of a tenancy record the refund on the <strong>Move-out</strong> tab."},
      },
      {
          {"Lodge", "Lodge the bond from the tenancy's <strong>Edit</strong> tab."},
          {"The BN number as proof", "Keep the bond number as evidence of lodgement."},
          {"23 working days", "Lodge within 23 working days of receiving the bond."},
      }};
}

// The id is one of those in usesPMHowToKeys, so the help page reads its texts under
// "pm.howto.pm_getting_started.", with "pm" twice because the id keeps its own prefix. Renaming
// the id here without changing that list would send the lookup to the "ll.howto." keys. The quick
// steps put the profile last, whereas the full form starts with the company name, so the two lists
// cannot share numbers.
HowToGuide GuidePMGettingStarted() {
  return {
      "pm-getting-started",
      "Getting Started as a Property Manager",
      "Set up your property-management business in TallowBrook.",
      {
          {"Your company name",
           "Enter your company or trading name in <strong>Settings</strong>; it appears on owner statements and on mail to landlords."},
          {"Add landlord contacts", "Add the landlords you manage for under <strong>Landlord Contacts</strong>."},
          {"Assign properties", "Assign each property to its landlord in your <strong>Portfolio</strong>."},
          {"Management fee", "Set the management fee percentage; it is used on owner statements."},
          {"Landlord portal", "Invite landlords to the read-only portal so they can see their properties."},
          {"The rent roll",
           "The <strong>Rent Roll</strong> shows every tenancy's rent position; its colours show what is paid, due and overdue."},
      },
      {
          {"Add a landlord", "Add a landlord under <strong>Landlord Contacts</strong>."},
          {"Assign a property", "Assign the property to its landlord in <strong>Portfolio</strong>."},
          {"Set up the profile", "Enter your company name and fee in <strong>Settings</strong>."},
      }};
}

// The payout step tells the reader that the account is kept for reference and that no transfer is
// made; it has to be rewritten if payouts are ever carried out by the application. Agreement terms
// have no field of their own in this text, which sends them to the notes. The two quick steps are
// the first and last full steps, so the portal invite is "qstep2_title" although it is the fifth
// full step.
HowToGuide GuidePMLandlordContacts() {
  return {"pm-landlord-contacts",
          "Managing Landlord Contacts",
          "Keep your client landlords and their agreements in order.",
          {
              {"Add a landlord",
               "Go to <strong>Landlord Contacts &rarr; Add</strong> and enter the landlord's details."},
              {"Agreement terms", "Record the terms of the management agreement in the notes."},
              {"Payout bank account",
               "Record the account payouts go to. It is kept for reference only; TallowBrook makes no transfers."},
              {"Portfolio view", "Open a landlord to see all of their properties and tenancies."},
              {"Portal invite", "Invite the landlord to the read-only portal."},
          },
          {
              {"Add", "Add the landlord under <strong>Landlord Contacts</strong>."},
              {"Send portal invite", "Give them read-only access to their properties."},
          }};
}

// The function is named for statements but the id is "pm-owner-statements", and it is the id that
// usesPMHowToKeys compares and the catalogue keys are made from. GST is mentioned in the first and
// the last full step, both times as tax on the management fee and not on the rent; the two should
// stay in agreement. Reviewing is a step of its own in the full form and part of "Send" in the
// quick one.
HowToGuide GuidePMStatements() {
  return {"pm-owner-statements",
          "Owner Statements",
          "Monthly statements for the landlords you manage for.",
          {
              {"What a statement holds",
               "Rent received, your management fee, costs paid, GST on the fee, and the net payout."},
              {"Generate",
               "Under <strong>Owner Statements</strong> choose the landlord and the month and generate a draft."},
              {"Review the draft", "Check the lines before you send; correct any transaction that is wrong first."},
              {"Send", "Sending e-mails the PDF, shows it in the landlord portal and keeps a copy in Documents."},
              {"History", "Every statement sent stays in the statement history."},
              {"GST on fees", "If you are GST-registered, GST on your management fee is shown separately."},
          },
          {
              {"Generate", "Create a statement for a landlord and month."},
              {"Send", "Review it and send it as PDF."},
          }};
}

// The full steps follow one viewing from its date to the applications it brings, so a new step
// belongs at its place in time rather than at the end. The quick form joins recording and
// following up attendees in one step, which makes it the counterpart of the third and fourth full
// steps. Listing the property is explained further in GuidePMVacancies, and both texts refer to
// the same public board.
HowToGuide GuidePMViewings() {
  return {"pm-viewings",
          "Managing Property Viewings",
          "Schedule viewings and follow up the people who come.",
          {
              {"Schedule a viewing", "Under <strong>Viewings</strong> schedule an open home or a private viewing."},
              {"List the property", "List the property on the public vacancy board so people can book."},
              {"Record attendees", "Record who came, with notes."},
              {"Follow up", "Send attendees a follow-up e-mail after the viewing."},
              {"Link profiles", "Link attendees to their applicant profiles when they apply."},
          },
          {
              {"Schedule", "Create an open home or a private viewing."},
              {"Add attendees", "Record who came and follow them up."},
          }};
}

// The second full step must name exactly five standards, as its title counts them. They are
// heating, insulation, ventilation, moisture and drainage as one, and draught stopping, so
// splitting the combined name would make the title wrong. Smoke alarms are a separate step because
// they are recorded beside the standards and are not one of them. The yearly review is a reminder
// the reader sets, not something this text promises to create.
HowToGuide GuidePMCompliance() {
  return {
      "pm-compliance",
      "Compliance Checklists",
      "Keep every property compliant with the Healthy Homes Standards.",
      {
          {"Portfolio overview",
           "The <strong>Compliance Checklist</strong> shows every property's compliance at a glance."},
          {"The five standards", "Heating, insulation, ventilation, moisture and drainage, and draught stopping."},
          {"Record the status",
           "Mark each standard <strong>Compliant</strong>, <strong>Non-compliant</strong> or <strong>Unknown</strong> with the assessment date."},
          {"Annual review", "Set reminders to review each property every year."},
          {"Smoke alarms", "Record smoke-alarm checks alongside the standards."},
          {"Report", "Download the compliance report as CSV."},
      },
      {
          {"Check the portfolio", "Open the <strong>Compliance Checklist</strong>."},
          {"Set the status", "Record each standard with its assessment date."},
          {"Set annual reminders", "Add a yearly review reminder for each property."},
      }};
}

// The quick steps are the second and the fifth full steps, the two actions on a listing itself;
// what happens between them is left to the full form. Taking the listing down is told in both
// because nothing in the text says it happens by itself when the property is let. The last full
// step joins this guide to GuidePMViewings, where the next stage is described.
HowToGuide GuidePMVacancies() {
  return {"pm-vacancies",
          "Vacancy Board",
          "Advertise vacant properties on the public vacancy board.",
          {
              {"The vacancy board", "Vacancies you list appear on the public site's vacancy board."},
              {"List a property",
               "Under <strong>Vacancies</strong> enter the asking rent, the available date and a description."},
              {"Photos", "Add photos to make the listing stand out."},
              {"Enquiries",
               "Enquiries arrive under <strong>Enquiries</strong> and can lead to viewings or applicant profiles."},
              {"Remove a listing", "Remove the listing when the property is let."},
              {"Through to a tenancy", "Follow enquiries through viewings and applications to a new tenancy."},
          },
          {
              {"List", "List a vacant property with its rent and available date."},
              {"Remove", "Take the listing down once the property is let."},
          }};
}

// The three choices, Off, Immediate and Daily digest, are named in both the second full step and
// the first quick step, but the default is marked only in the full one, so a changed default needs
// one edit and a renamed choice two. The 7am sending time is a literal that has to follow the
// scheduler. The last full step lists what the categories do not govern, so a reader who turns
// everything off still expects those e-mails.
HowToGuide GuideNotificationPrefs() {
  return {
      "notification-prefs",
      "Email Notifications",
      "Choose which e-mails you get, and how often.",
      {
          {"Where to find them", "Go to <strong>Settings &rarr; Notifications</strong>."},
          {"Per category",
           "For each category choose <strong>Off</strong>, <strong>Immediate</strong> (the default) or <strong>Daily digest</strong>."},
          {"Daily digest", "A digest collects a day's notifications into one e-mail at 7am the next morning."},
          {"Why a digest", "Fewer e-mails, nothing missed."},
          {"Send test", "Use <strong>Send test</strong> to check that the e-mails reach you."},
          {"Unsubscribe links", "Every notification e-mail has a one-click unsubscribe link for its category."},
          {"Always sent",
           "The weekly digest and Healthy Homes alerts have their own settings; account-security e-mails are always sent."},
      },
      {
          {"Pick a cadence", "Choose Off, Immediate or Daily digest per category."},
          {"Test it", "Use <strong>Send test</strong>."},
          {"The unsubscribe link", "Each e-mail lets you turn its category off in one click."},
      }};
}

// The lengths of 30, 60 and 90 days are written in the second full step and the first quick step
// and have to match the choices the share form offers. The 6-digit code and the 2 hours of access
// are also given in GuidePMAccessModel for the landlord portal, so a change to code sign-in may
// touch both. The 2 hours run per sign-in, not per share: within 30 days the recipient can sign in
// again with a new code.
HowToGuide GuideOwnerShares() {
  return {
      "owner-shares",
      "Share Your Account With an Accountant (Owner Shares)",
      "Give someone time-limited access without creating a login.",
      {
          {"When to use a share",
           "When your accountant needs to look at your records for tax time and does not need a login of their own."},
          {"Create a share",
           "Enter the recipient's e-mail, choose the role <strong>Accountant</strong> or <strong>Viewer</strong>, and a length of 30, 60 or 90 days."},
          {"Code sign-in",
           "The recipient signs in with a 6-digit code e-mailed to them; each sign-in gives 2 hours of access."},
          {"What each role sees",
           "An Accountant sees and exports the financial records; a Viewer can look but not change anything."},
          {"Revoke early", "Revoke a share at any time; access ends at once."},
          {"Automatic expiry", "Shares end by themselves at the end of their length."},
          {"Security", "The recipient's inbox is the key: share only with an address you trust."},
      },
      {
          {"Create", "Share with an e-mail address for 30, 60 or 90 days."},
          {"Code sign-in", "The recipient signs in with an e-mailed code."},
          {"Revoke", "End the share whenever you like."},
      }};
}

// The day of sending stands in three strings, the Intro, the first full step and the first quick
// step, and the Title says it is weekly. EmptyStateWithGuide does not show the Intro, so the quick
// step has to name the day itself. Only properties with an active tenancy are covered, a condition
// found in the full step alone. An unknown status counts as open too, so recording nothing does
// not keep a property off the list.
HowToGuide GuideHealthyHomesAlerts() {
  return {
      "healthy-homes-alerts",
      "Healthy Homes Weekly Alerts",
      "A Monday e-mail about the standards that still need attention.",
      {
          {"What arrives",
           "Every Monday morning an e-mail lists the properties with an active tenancy where a Healthy Homes standard is marked <strong>Not compliant</strong> or left <strong>Unknown</strong>."},
          {"Why it matters", "Landlords must meet the standards; gaps can lead to Tribunal claims."},
          {"Close the gap", "Record each standard's status and assessment date on the property."},
          {"Turn it off", "Switch the alert off with the <strong>Reminders</strong> notification category."},
          {"Still to do", "The alert lists what is recorded; assessing the property is still up to you."},
      },
      {
          {"What arrives", "A Monday e-mail with the open Healthy Homes items."},
          {"Close the gap", "Record the status and assessment date of each standard."},
          {"Turn it off", "Use the Reminders notification category."},
      }};
}

// The quick form starts with entering the number and gives the reason second, the reverse of the
// full form, so "qstep1_desc" matches the third full step. The check digit is mentioned because a
// mistyped number is refused when it is entered. Leaving the field empty is a valid choice:
// matching then goes by company name, and GuideXeroIntegration says which of a supplier's details
// is tried first for its bills.
HowToGuide GuideNZBN() {
  return {"nzbn-setup",
          "NZBN - Your NZ Business Number",
          "Add your NZBN so e-invoices find their way to you.",
          {
              {"What an NZBN is", "A 13-digit number on the public NZBN register that identifies a business."},
              {"Why we use it", "It routes inbound Peppol e-invoices from your suppliers to the right account."},
              {"Enter it", "Enter it in <strong>Settings</strong>; the check digit is validated."},
              {"Look it up", "Find your number by searching the public NZBN register for your name."},
              {"Leave it blank", "Without an NZBN, e-invoices are matched by company name instead."},
              {"Privacy", "The NZBN is public information and is used only for routing invoices."},
          },
          {
              {"Enter it", "Add your NZBN in <strong>Settings</strong>."},
              {"Why", "Suppliers' e-invoices reach the right account."},
              {"Get one", "Search the public NZBN register."},
          }};
}

// The filter name "Peppol (needs review)" is quoted in the fifth full step and the third quick
// step and has to follow the label on the expenses page. The address beside it stands in code tags
// as text to read, not as a link, so nothing rewrites it if the path or its "source" value
// changes. The text also sets a limit the integration must keep: later edits are not sent again
// after a push.
HowToGuide GuideXeroIntegration() {
  return {
      "xero-integration",
      "Xero - Rent invoices, expenses, and inbound Peppol bills",
      "Keep your accounts in step with Xero.",
      {
          {"Connect", "Connect your Xero organisation under <strong>Accounting</strong>."},
          {"Rent invoices", "Every matched rent payment creates a sales invoice in Xero."},
          {"Expenses as bills", "Expenses you record are pushed to Xero as bills."},
          {"Inbound Peppol bills", "E-invoices from suppliers are matched to a property, by supplier NZBN first."},
          {"Review uncertain matches",
           "Matches that are not certain wait under the expenses filter <strong>Peppol (needs review)</strong> (<code>/app/expenses?source=peppol</code>)."},
          {"Accepted suppliers", "Once accepted, a supplier's invoices are matched automatically."},
          {"After a push", "Changes made after a push are not reversed or re-synced; correct them in Xero."},
          {"Disconnect", "Disconnect at any time; what was pushed stays in Xero."},
      },
      {
          {"Connect", "Link Xero under <strong>Accounting</strong>."},
          {"Automatic push", "Rent invoices and expenses go to Xero by themselves."},
          {"Inbound review", "Check uncertain supplier bills under <strong>Peppol (needs review)</strong>."},
      }};
}

// The id is one word without a hyphen, so it enters the catalogue key unchanged. That no names,
// e-mail addresses or amounts are collected is stated in the third step of both lists; it is a
// promise to tenants, so any change to the data sent has to be checked against both texts and
// their translations first. The monthly schedule of self-hosted instances is also mentioned in
// GuideSelfHosted.
HowToGuide GuidePomrel() {
  return {
      "pomrel",
      "Pomrel - Tenant payment reputation",
      "A rent-payment history that tenants can choose to share.",
      {
          {"What it is", "Pomrel is a tenant payment-reputation service built from rent-ledger data."},
          {"Why it exists", "It is about paying rent, not credit in general."},
          {"What is collected",
           "For each completed rent period: whether and when it was paid. No names, e-mail addresses or amounts. Cloud accounts send nightly, self-hosted instances monthly."},
          {"On an applicant's profile", "When an applicant consents, their shared profile gets a Pomrel tab."},
          {"Tenants decide", "Tenants opt in or out and can dispute an entry."},
          {"Self-hosted and cloud", "Both contribute the same data, on their own schedule."},
          {"Read more", "The design document is published on the public site."},
      },
      {
          {"For landlords", "See an applicant's rent-payment history when they share it."},
          {"Scope", "Rent-payment screening only, not a credit check."},
          {"Data handling", "No names, e-mail addresses or amounts are collected."},
      }};
}

// With nine full and four quick steps this is the longest guide, and its quick form uses keys up
// to "qstep4_desc". The three services that still use the cloud are listed in both forms, so a
// fourth one means two edits here. The condition that the application be stopped while another
// tool reads the database is given only in the full step, so shortening that step must not lose
// it.
HowToGuide GuideSelfHosted() {
  return {
      "self-hosted",
      "Self-Hosted TallowBrook",
      "Run TallowBrook on your own computer with your data in your own hands.",
      {
          {"What it is",
           "The self-hosted edition is the same application running on your own computer, with its data in a local database."},
          {"Who it is for", "Landlords who want their records on their own machine."},
          {"Shared with the cloud",
           "A few services still use our cloud: document notary signatures, the inbound Peppol relay and the monthly payment-reputation push."},
          {"Installing",
           "Download the installer from the self-hosted page and run it; the application opens in your browser."},
          {"Moving from the cloud", "Export your cloud account and import it into your instance."},
          {"Moving back", "Export from your instance and import it into a cloud account."},
          {"Updates", "Signed releases are downloaded and installed when you confirm."},
          {"When to choose it", "When keeping data on your own machine matters more than access from anywhere."},
          {"Direct data access",
           "The database is a plain SQLite file in the data directory; any SQLite tool can read it while the application is stopped."},
      },
      {
          {"What it is", "TallowBrook on your own computer."},
          {"What is shared", "Notary signatures, Peppol relay and payment-reputation push use the cloud."},
          {"Migration", "Move between cloud and self-hosted with export and import."},
          {"Direct data access", "Your data is a plain SQLite file in the data directory."},
      }};
}

// The first five full steps describe one way in each, and the last two give advice and name where
// access is enforced. The descriptions sum up what GuideTeamAccess, GuidePMAgents and
// GuideOwnerShares say at length, so a change to a role has to be made in its own guide and in
// this one. The Manager entry is marked as coming soon and needs rewriting, here and in
// GuideTeamAccess, once the role exists.
HowToGuide GuideACLRoles() {
  return {"acl-roles",
          "Who can see what - Roles explained",
          "The ways to let someone into your account, lightest first.",
          {
              {"Team Access Accountant", "Own login; sees and exports financial records."},
              {"Team Access Viewer", "Own login; can look at everything but change nothing."},
              {"Team Access Manager", "Own login with day-to-day management rights; coming soon."},
              {"Property-manager Agent",
               "Works only on the properties assigned to them in a property manager's account."},
              {"Owner Share", "No login: a time-limited share signed in with an e-mailed code."},
              {"Rule of thumb", "Choose the lightest role that does the job."},
              {"The boundary", "Access is enforced in the database itself with row-level security."},
          },
          {
              {"Pick the lightest role", "Give only the access the person needs."},
              {"Revocable at once", "Every kind of access can be ended immediately."},
          }};
}

// The log can be opened in two places and both are named in the first full step; the address
// "/app/activity" is shown as text in code tags and has to be kept in step with the route. The
// download uses the filters in force, so a reader who wants the whole log must clear them first.
// The first quick step counts two dropdowns, person and type, so a third filter changes its title
// too.
HowToGuide GuideActivityFilter() {
  return {
      "activity-filter",
      "Activity log - filter by person",
      "See who did what on a shared account.",
      {
          {"Two views",
           "The activity log appears on each tenancy's <strong>Activity</strong> tab and for the whole account at <code>/app/activity</code>."},
          {"All people",
           "The <strong>All people</strong> filter narrows the log to one person, which matters on shared property-manager accounts."},
          {"Combine filters", "Use it together with the type filter."},
          {"What counts",
           "Actions by anyone with access; actions through a share link and by the scheduler are labelled as such."},
          {"Download", "The CSV download applies the same filters."},
      },
      {
          {"The two dropdowns", "Filter by person and by type."},
          {"Who is listed", "Everyone who has acted on the account."},
      }};
}

// PMHowToGuides lists this guide, but usesPMHowToKeys gives false for its id, so its catalogue
// texts are looked up through HowToT as "ll.howto.pm_agents.title" and the like. A translation
// placed under "pm.howto." would not be found that way. The third full step explains an empty
// account to a new agent: access begins with the assignment, not with the invitation, which is why
// the quick steps put inviting before assigning.
HowToGuide GuidePMAgents() {
  return {"pm-agents",
          "Adding Agents to your PM account",
          "Give your agents access to the properties they manage.",
          {
              {"When you need agents", "When other people in your business manage some of your properties day to day."},
              {"Create an agent",
               "From the <strong>Team</strong> page invite an agent; they get an e-mail and set their own password."},
              {"Nothing until assigned", "A new agent sees nothing until you assign properties."},
              {"Assign properties", "Choose the properties each agent looks after."},
              {"What agents may do", "Handle maintenance and inspections on their assigned properties."},
              {"End access", "Ending an agent's access takes effect at once; their recorded activity is kept."},
              {"Agent or team manager", "Agents work on assigned properties; team managers on the whole account."},
          },
          {
              {"Invite", "Invite an agent from the <strong>Team</strong> page."},
              {"Assign properties", "Choose which properties they manage."},
              {"End access", "Remove access whenever needed."},
          }};
}

// The Intro speaks of four kinds of people and the first four full steps describe one each, so a
// fifth kind changes the Intro as well; the audit trail after them is not a kind of person. The
// quick form leaves out the owner and the financial staff. Code sign-in for landlords, 6 digits
// and 2 hours, is worded as in GuideOwnerShares, and the limit on agents as in GuidePMAgents.
HowToGuide GuidePMAccessModel() {
  return {"pm-access-model",
          "Who can see what on your PM account",
          "The four kinds of people on a property-manager account.",
          {
              {"The account owner", "You see and manage everything."},
              {"Agents", "Agents see only the properties assigned to them."},
              {"Landlords",
               "Landlords use the read-only portal, signing in with an e-mailed 6-digit code for 2 hours of access."},
              {"Financial staff", "Accountants get team access to the financial records."},
              {"Audit trail", "The activity log records who did what."},
          },
          {
              {"Agents", "Assigned properties only."},
              {"Landlord portal", "Read-only, with an e-mailed code."},
              {"Who did what", "See it in the activity log."},
          }};
}

// This guide speaks to the invited person, while GuideTeamAccess speaks to the one who invites, so
// "your own account" here means the guest's. The quick steps are the first, second and fourth full
// steps, in the order they are done. The label "Switch back" is quoted in both forms and has to
// match the banner's button. The address for switching is shown as text in code tags, so a moved
// page needs an edit here.
HowToGuide GuideSharedAccountAccess() {
  return {
      "shared-account-access",
      "Accessing an account you have been invited to",
      "Work on someone else's account when they have invited you.",
      {
          {"Accept the invitation",
           "Open the invitation e-mail and accept it, signing in with your own account or creating one."},
          {"Switch to the account",
           "Go to <code>/app/switch-account</code> and choose the account; a banner at the top shows whose data you see."},
          {"What you can do", "Your role decides what you can see and change."},
          {"Return to your own account", "Use <strong>Switch back</strong> in the banner."},
          {"Leave a shared account", "Remove yourself from the account when you no longer need access."},
          {"Logged actions", "Everything you do is logged under your e-mail address."},
      },
      {
          {"Accept", "Accept the invitation e-mail."},
          {"Switch", "Choose the account under <strong>Switch account</strong>."},
          {"Return", "Use <strong>Switch back</strong> in the banner."},
      }};
}

}  // namespace html
