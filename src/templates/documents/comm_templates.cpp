// The built-in letters and the placeholder substitution.
#include "templates/documents/comm_templates.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <chrono>

#include "templates/helpers.h"
#include "tenancy/rent_increase.h"

namespace html {

namespace {

// Paragraphs are separated by an empty line.
std::string paras(std::initializer_list<std::string_view> ps) {
  std::string out;
  for (std::string_view p : ps) {
    // The separator goes in only once something has been written, so a letter never opens with
    // blank lines: "A" and "B" give "A\n\nB". forState relies on this exact gap when it cuts a
    // paragraph out.
    if (!out.empty()) out += "\n\n";
    out += p;
  }
  return out;
}

// Slugs are the keys of this list: CommTemplateBySlug returns the first letter that has the slug,
// and forState picks its rewording by it, so each slug must be unique and a renamed one needs the
// same change there. The order here is also the order commTemplatesFor returns. Bracketed
// placeholders are filled only where their spelling, including case, matches one that the fill
// functions below look for.
std::vector<CommTemplate> buildCatalogue() {
  std::vector<CommTemplate> c;
  // forState looks up this slug and searches the body for the sentence from "Under the Residential
  // Tenancies Act" to "48 hours' notice". Reword it here and there together; a search that finds
  // nothing leaves the New Zealand text standing.
  c.push_back({"inspection-48h", "48-Hour Inspection Notice",
               "Required: at least 48 hours before a routine inspection (RTA s.48).",
               paras({"Dear [Tenant Name],",
                      "This letter is to advise that a routine property inspection has been scheduled for:",
                      "Date: [Date]\nTime: [Time]",
                      "Under the Residential Tenancies Act, I am required to give you at least 48 hours' notice of an "
                      "inspection. You do not need to be present, but you are welcome to be.",
                      "I will enter the property using a key. Please ensure any pets are secured.",
                      "If this time does not suit you, please contact me to arrange an alternative.",
                      "Kind regards,\n[Your Name]"}),
               "inspection", "Property Inspection Notice - [Property Address]", false});
  c.push_back(
      {"maintenance-ack", "Maintenance Acknowledgement", "Send when a tenant reports a maintenance issue.",
       paras({"Dear [Tenant Name],", "Thank you for reporting the maintenance issue regarding [brief description].",
              "I have noted this and will arrange for it to be attended to as soon as practicable. I will keep "
              "you updated on progress and let you know when a tradesperson will visit.",
              "If the issue is urgent (e.g. no hot water, flooding, or a safety hazard), please contact me "
              "immediately on [Your Phone].",
              "Kind regards,\n[Your Name]"}),
       "maintenance", "Maintenance Report Received - [Property Address]", false});
  // The paragraph that starts "Under the RTA" is repeated word for word in forState, which
  // replaces or removes it for other jurisdictions, so both copies must stay identical.
  c.push_back({"maintenance-scheduled", "Maintenance Scheduled", "Send when a tradesperson visit has been booked.",
               paras({"Dear [Tenant Name],",
                      "A tradesperson has been arranged to attend to the [brief description] at the property.",
                      "Tradesperson: [Tradesperson Name]\nDate: [Date]\nTime: [Time]",
                      "Please ensure access is available. If you have any concerns about the timing, let me know and "
                      "I'll try to reschedule.",
                      "Under the RTA, I am required to give at least 24 hours' notice before entering the property for "
                      "repairs (unless you agree to less notice or it is an emergency).",
                      "Kind regards,\n[Your Name]"}),
               "maintenance", "Maintenance Visit Scheduled - [Property Address]", false});
  // Keep "[Weekly Rent] per week" together as one phrase: staticFills replaces the whole of it, so
  // that a monthly tenancy reads "per month".
  c.push_back({"rent-increase-confirm", "Rent Adjustment Reminder",
               "Send as a friendly reminder after the formal 60-day notice period has passed.",
               paras({"Dear [Tenant Name],",
                      "This is a friendly reminder that the rent adjustment previously notified takes effect from "
                      "[Date].",
                      "The new rent amount is [Weekly Rent] per week, payable in the same manner as before.",
                      "If you have any questions, please don't hesitate to contact me.", "Kind regards,\n[Your Name]"}),
               "rent", "Rent Adjustment Reminder - [Property Address]", false});
  // The message placeholder is both what bodyHasMessage detects and what FillTemplateBody
  // replaces, so its spelling has to agree in three places.
  c.push_back({"general", "General Correspondence", "For any general communication with your tenant.",
               paras({"Dear [Tenant Name],", "[Your message here]",
                      "If you have any questions, please feel free to contact me.", "Kind regards,\n[Your Name]"}),
               "general", "Message from your landlord - [Property Address]", false});
  // Here the first date is the end of the tenancy, though it uses the plain "[Date]" and so gets
  // the default caption from datePlaceholderKey.
  c.push_back(
      {"lease-renewal", "Lease Renewal Reminder", "Send 60-90 days before a fixed-term tenancy expires.",
       paras({"Dear [Tenant Name],", "Your current fixed-term tenancy at [Property Address] is due to end on [Date].",
              "I would like to discuss the options for when your current term expires:",
              "1. Renew for another fixed term\n2. Continue as a periodic (month-to-month) tenancy\n3. End the "
              "tenancy on the expiry date",
              "Please let me know your preference at your earliest convenience so we can make the necessary "
              "arrangements.",
              "Kind regards,\n[Your Name]"}),
       "rent", "Tenancy Renewal Options - [Property Address]", false});
  // The rent stands here without "per week", because it names one missed payment: staticFills puts
  // in the amount for one rent period and no period noun.
  c.push_back({"overdue-informal", "Overdue Rent Reminder (Informal)",
               "Send as a friendly first reminder before issuing a formal notice.",
               paras({"Dear [Tenant Name],",
                      "I hope you're well. I noticed that the rent payment due on [Date] for [Weekly Rent] has not yet "
                      "been received.",
                      "If you have already made this payment, please disregard this message - it may simply not have "
                      "cleared yet.",
                      "If there are any difficulties, please let me know so we can discuss options. I'd much rather "
                      "work something out than have to issue a formal notice.",
                      "Kind regards,\n[Your Name]"}),
               "rent", "Rent Payment Reminder - [Property Address]", false});
  // The sentence ending "at least 24 hours before entry." is searched for by forState, full stop
  // included. The letter is left out where the jurisdiction has no notice period in hours for
  // repairs.
  c.push_back({"entry-repairs-24h", "Entry for Repairs - 24-Hour Notice",
               "Required: at least 24 hours' notice for entry to carry out repairs (RTA s.48).",
               paras({"Dear [Tenant Name],",
                      "I need to arrange access to the property at [Property Address] to carry out repairs/maintenance "
                      "work on [brief description].",
                      "Proposed date: [Date]\nProposed time: [Time]",
                      "Under the Residential Tenancies Act, this notice provides at least 24 hours before entry. If "
                      "this time does not suit, please contact me to arrange an alternative.",
                      "Kind regards,\n[Your Name]"}),
               "maintenance", "Notice of Entry for Repairs - [Property Address]", false});
  // The notice date and the incident's date are separate inputs.
  c.push_back({"anti-social-notice", "Notice of Anti-Social Behaviour",
               "Use this notice when a tenant or their visitor causes alarm, distress, nuisance, or annoyance to "
               "neighbours or the community (RTA s.55A). This covers behaviour affecting OTHER PEOPLE: loud parties, "
               "threats, drug activity, aggressive behaviour. Three notices within 90 days enables Tribunal "
               "application for termination. For breaches of the tenancy agreement itself (damage, unauthorized pets, "
               "smoking, maintenance), use the standard Breach Notice instead.",
               paras({"NOTICE OF ANTI-SOCIAL BEHAVIOUR\n(Section 55A, Residential Tenancies Act 1986)",
                      "To: [Tenant Name]\nProperty: [Property Address]\nDate of notice: [notice date]",
                      "I am writing to formally notify you that anti-social behaviour has occurred at the above "
                      "property on [Date2] at approximately [Time].",
                      "Description of behaviour:\n[brief description]",
                      "This behaviour has caused or is likely to cause alarm, distress, nuisance, or annoyance to "
                      "other persons in connection with the tenancy.",
                      "Under section 55A of the Residential Tenancies Act 1986, if three notices of anti-social "
                      "behaviour are issued within a 90-day period, the landlord may apply to the Tenancy Tribunal for "
                      "termination of the tenancy.",
                      "You have the right to apply to the Tenancy Tribunal to challenge this notice.",
                      "This is notice [1/2/3] within the current 90-day period.", "[Your Name]\nLandlord / Agent"}),
               "inspection", "Notice of Anti-Social Behaviour - [Property Address]", true});
  // This body holds "[Date]" and "[Date2]", so bodyDateCount gives 2. Both options use the same
  // "[Time]" and therefore show the same hour.
  c.push_back({"viewing-request-sale", "Viewing Request - Prospective Buyers (Sale)",
               "Use when selling and seeking the tenant's consent to show the property to prospective buyers, "
               "valuers, or agents. Consent is required - you cannot compel access by notice for viewings (RTA s.48).",
               paras({"Dear [Tenant Name],",
                      "I am writing to let you know that [Property Address] is being listed for sale, and I would like "
                      "to request your consent to show the property to prospective buyers and/or a valuer/real estate "
                      "agent.",
                      "I fully respect that this is your home during the tenancy. Consent is required under the "
                      "Residential Tenancies Act and I appreciate your cooperation.",
                      "I would like to propose the following times as a starting point:",
                      "Option 1: [Date] at [Time]\nOption 2: [Date2] at [Time]",
                      "You are welcome to be present during any viewing. If you would prefer viewings by appointment "
                      "only, or would like to restrict times to certain days or hours, please let me know and I will "
                      "work within those conditions.",
                      "Could you please confirm whether the proposed times work, or suggest alternatives that suit you "
                      "better?",
                      "Kind regards,\n[Your Name]\n[Your Phone]"}),
               "general", "Request to Show Property to Prospective Buyers - [Property Address]", true});
  // The two dates mean different things here: "[Date]" is the end of the tenancy and "[Date2]" is
  // the day proposed for viewings.
  c.push_back({"viewing-request-reletting", "Viewing Request - Prospective Tenants (Re-letting)",
               "Use when the tenancy is ending and seeking the tenant's consent to show the property to prospective "
               "new tenants. Consent is required - you cannot compel access by notice for viewings (RTA s.48).",
               paras({"Dear [Tenant Name],",
                      "As you know, the tenancy at [Property Address] is coming to an end on [Date]. I would like to "
                      "request your consent to show the property to prospective new tenants prior to that date.",
                      "I fully respect your right to quiet enjoyment. Consent is required under the Residential "
                      "Tenancies Act and I appreciate your cooperation in helping me find a new tenant.",
                      "I would like to propose viewings during the following times:",
                      "Proposed day/time window: [Date2] at [Time]",
                      "You are welcome to be present during any viewing. If you would prefer viewings by appointment "
                      "only, or would like to limit the times or frequency, please let me know and I will work within "
                      "those conditions.",
                      "Could you please confirm whether this works for you, or suggest alternatives?",
                      "Kind regards,\n[Your Name]\n[Your Phone]"}),
               "general", "Request to Show Property to Prospective Tenants - [Property Address]", true});
  // The overdue dates and amount come from the tenancy's arrears, not from the notice date and rent.
  c.push_back({"overdue-formal-s55", "Notice of Overdue Rent (s.55 - 3-Strike)",
               "Required: issue when rent is 5+ working days overdue. Three notices within 90 days enables mandatory "
               "Tribunal termination (RTA s.55(1)(aa)). Each notice must state the dates and amount of overdue rent.",
               paras({"NOTICE OF OVERDUE RENT\n(Section 55(1)(aa), Residential Tenancies Act 1986)",
                      "To: [Tenant Name]\nProperty: [Property Address]\nDate of notice: [notice date]",
                      "I am writing to formally notify you that rent for the above property is overdue.",
                      "Rent amount due: [Weekly Rent] per week\nDates for which rent is overdue: [overdue dates]\n"
                      "Amount of overdue rent: [overdue amount]",
                      "Under section 55(1)(aa) of the Residential Tenancies Act 1986, if rent is overdue on three "
                      "separate occasions within a 90-day period (each time for at least 5 working days), the landlord "
                      "may apply to the Tenancy Tribunal for a mandatory termination order.",
                      "You have the right to apply to the Tenancy Tribunal to challenge this notice.",
                      "This is notice [1/2/3] within the current 90-day period.", "[Your Name]\nLandlord / Agent"}),
               "rent", "Notice of Overdue Rent - [Property Address]", true});
  return c;
}

// Different spellings of one input: FillTemplateBody puts the same ExtraDate into all of them, and
// bodyHasDate tests the same list, so a spelling added here is both detected and filled. The
// closing bracket is part of the match, so "[Date]" does not hit "[Date2]".
constexpr std::array<std::string_view, 6> kFirstDate = {"[Date]",           "[date]",     "[due date]",
                                                        "[effective date]", "[end date]", "[notice date]"};
// Shared by bodyHasDetail and FillTemplateBody, so any spelling that is detected as a detail field
// can also be filled.
constexpr std::array<std::string_view, 3> kDetail = {"[brief description]", "[issue description]", "[description]"};

bool has(std::string_view body, std::string_view part) { return body.find(part) != std::string_view::npos; }

// Steps that need only the tenancy: names, address, phone, rent, arrears.
std::string staticFills(const CommTemplateFillData& d, std::string s) {
  // The names, address and phone are put in without a test, so an empty value removes its
  // placeholder and UnfilledFields no longer lists it. The rent and arrears further down are
  // guarded and keep their placeholders when there is no value.
  s = replaceAll(s, "[Tenant Name]", d.TenantName);
  s = replaceAll(s, "[Property Address]", d.PropertyAddress);
  s = replaceAll(s, "[Your Name]", d.LandlordName);
  s = replaceAll(s, "[Your Phone]", d.LandlordPhone);
  s = replaceAll(s, "[your phone]", d.LandlordPhone);
  // The weekly figure decides whether a rent is known at all. When it is zero or less, the rent
  // placeholders stay in the text, even if an amount per period is present.
  if (d.WeeklyRentCents > 0) {
    // The rent as the landlord set it, in its own period: "[Weekly Rent] per week" of a monthly
    // tenancy reads "$2,500 per month"; a payment due ("[Weekly Rent]", "[amount]") is one period's.
    const std::string rent = centsToNZD(d.RentCentsPerPeriod > 0 ? d.RentCentsPerPeriod : d.WeeklyRentCents);
    // The noun must follow the same choice as the amount: without an amount per period the weekly
    // figure is shown, so it is "week" whatever the payment frequency says. A frequency other than
    // monthly or fortnightly also reads "week".
    const std::string_view noun = d.RentCentsPerPeriod <= 0             ? "week"
                                  : d.PaymentFrequency == "monthly"     ? "month"
                                  : d.PaymentFrequency == "fortnightly" ? "fortnight"
                                                                        : "week";
    // The longer phrase has to go first. If the bare "[Weekly Rent]" were replaced before it,
    // "$2,500 per week" would be left for a monthly tenancy and this search would find nothing.
    s = replaceAll(s, "[Weekly Rent] per week", rent + " per " + std::string(noun));
    s = replaceAll(s, "[Weekly Rent]", rent);
    s = replaceAll(s, "[amount]", rent);
  }
  // Dates and amount are filled together or not at all, so a notice cannot state overdue days
  // without the sum, or the sum without the days.
  if (!d.OverdueDates.empty() && d.OverdueCents > 0) {
    s = replaceAll(s, "[overdue dates]", d.OverdueDates);
    s = replaceAll(s, "[overdue amount]", centsToNZD(d.OverdueCents));
  }
  return s;
}

std::string tradieFill(const CommTemplateFillData& d, std::string s) {
  // With no tradesperson chosen, or an ID that is not in the list, the text comes back unchanged
  // and the placeholder stays visible as unfilled.
  if (d.TradieID.empty()) return s;
  for (const LetterTradie& t : d.Tradies) {
    if (t.ID != d.TradieID) continue;
    const std::string name = tradieDisplayName(t);
    s = replaceAll(s, "[Tradesperson Name]", name);
    return replaceAll(s, "[Name / Company]", name);
  }
  return s;
}

// "48 hours" -> "48-Hour"; "7 days" -> "7-Day".
std::string periodAdjective(const std::string& period) {
  const size_t sp = period.find(' ');
  // A period without a space has no unit to split off and is returned as it is.
  if (sp == std::string::npos) return period;
  std::string unit = period.substr(sp + 1);
  // Only one final "s" is dropped, so "1 hour" and "48 hours" end in the same singular form,
  // "1-Hour" and "48-Hour".
  if (!unit.empty() && unit.back() == 's') unit.pop_back();
  // toupper is undefined for negative values other than EOF, and a plain char can be negative,
  // hence the cast to unsigned char first.
  if (!unit.empty()) unit[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0])));
  return period.substr(0, sp) + "-" + unit;
}

// One letter of the New Zealand catalogue reworded for an Australian jurisdiction; nothing where
// its law does not apply there.
std::optional<CommTemplate> forState(const CommTemplate& nz, const jurisdiction::Config& rules) {
  if (nz.NZOnly) return std::nullopt;
  CommTemplate t = nz;
  const std::string act = rules.PrimaryLegislation;
  // An empty string means that the rules set no repair notice in hours, and two branches below
  // test for it: the entry letter is dropped, and the maintenance letter loses its notice
  // paragraph. A value of 48 gives "48 hours".
  const std::string repairs =
      rules.RepairEntryNoticeHours > 0 ? std::to_string(rules.RepairEntryNoticeHours) + " hours" : "";
  // Letters whose slug is not named in this chain go through with their text unchanged; only the
  // NZOnly test above applies to them.
  if (t.Slug == "inspection-48h") {
    const jurisdiction::NoticeText texts = rules.NoticeTexts();
    // Set in the branches that change the title or the When note. The maintenance-scheduled branch
    // changes only the body and leaves the flag as it was.
    t.OwnTexts = true;
    // A period of "7 days" gives "7-Day Inspection Notice" here, while the note and body below use
    // the plain form with an apostrophe: "7 days' written notice".
    t.Title = periodAdjective(texts.InspectionNoticePeriod) + " Inspection Notice";
    t.When = "Required: at least " + texts.InspectionNoticePeriod + "' written notice before a routine inspection (" +
             act + "); routine inspections " + texts.InspectionLimit + ".";
    t.Body =
        replaceAll(t.Body, "Under the Residential Tenancies Act, I am required to give you at least 48 hours' notice",
                   "Under the " + act + ", I am required to give you at least " + texts.InspectionNoticePeriod +
                       "' written notice");
  } else if (t.Slug == "entry-repairs-24h") {
    // Returning nothing makes commTemplatesFor skip the letter and CommTemplateFor report it as
    // not found, so it can be neither listed nor opened by its slug.
    if (repairs.empty()) return std::nullopt;
    t.OwnTexts = true;
    t.Title = "Entry for Repairs - " + periodAdjective(repairs) + " Notice";
    t.When = "Required: at least " + repairs + "' written notice for entry to carry out repairs (" + act + ").";
    t.Body =
        replaceAll(t.Body, "Under the Residential Tenancies Act, this notice provides at least 24 hours before entry.",
                   "Under the " + act + ", this notice provides at least " + repairs + " before entry.");
  } else if (t.Slug == "maintenance-scheduled") {
    // Must equal the paragraph in buildCatalogue character for character; how the literal is split
    // over source lines does not matter.
    const std::string nzLine =
        "Under the RTA, I am required to give at least 24 hours' notice before entering the property "
        "for repairs (unless you agree to less notice or it is an emergency).";
    // The blank line that paras put before the paragraph is removed with it. Otherwise two
    // separators would meet and leave a double gap before the closing lines.
    t.Body = repairs.empty() ? replaceAll(t.Body, "\n\n" + nzLine, "")
                             : replaceAll(t.Body, nzLine,
                                          "Under the " + act + ", I am required to give at least " + repairs +
                                              "' notice before entering the property for repairs (unless you agree to "
                                              "less notice or it is an emergency).");
  } else if (t.Slug == "rent-increase-confirm") {
    t.OwnTexts = true;
    // The New Zealand note speaks of a 60-day period; here the length comes from
    // RentIncreaseNoticeText, so it follows the rules passed in. The body names no period and
    // needs no change.
    t.When = "Send as a friendly reminder after the formal notice of the increase (" +
             tenancy::RentIncreaseNoticeText(rules) + ") has run.";
  }
  return t;
}

}  // namespace

// Returns a new list in catalogue order. New Zealand gets the whole catalogue as it stands;
// elsewhere each letter passes through forState, and those for which it returns nothing are left
// out.
std::vector<CommTemplate> commTemplatesFor(const jurisdiction::Config& rules) {
  if (rules.Country == "NZ") return commTemplates();
  std::vector<CommTemplate> out;
  for (const CommTemplate& t : commTemplates())
    if (auto own = forState(t, rules)) out.push_back(std::move(*own));
  return out;
}

// An empty result has two causes that the caller cannot tell apart: the slug is unknown, or the
// letter does not apply in this jurisdiction. The rewording is the same as in commTemplatesFor, so
// a letter opened by slug matches its entry in the list.
std::optional<CommTemplate> CommTemplateFor(std::string_view slug, const jurisdiction::Config& rules) {
  auto t = CommTemplateBySlug(slug);
  if (!t || rules.Country == "NZ") return t;
  return forState(*t, rules);
}

// The catalogue is built on the first call and then shared for the life of the program.
// Initialization of a local static is thread-safe, and the const list is not changed afterwards,
// so references into it stay valid.
const std::vector<CommTemplate>& commTemplates() {
  static const std::vector<CommTemplate> c = buildCatalogue();
  return c;
}

// Compares slugs exactly, case included, and returns a copy, so a caller may change the letter
// without touching the shared catalogue.
std::optional<CommTemplate> CommTemplateBySlug(std::string_view slug) {
  for (const CommTemplate& t : commTemplates())
    if (t.Slug == slug) return t;
  return std::nullopt;
}

std::string tradieDisplayName(const LetterTradie& t) {
  // An empty company name counts as none, which avoids a display name that ends in "()".
  if (t.CompanyName && !t.CompanyName->empty()) return t.FullName + " (" + *t.CompanyName + ")";
  return t.FullName;
}

// Works in one pass over the original text, so an inserted value is not searched again within the
// same call: "[x]-[x]" with "[x]" replaced by "1" gives "1-1". Later calls on the result do see
// the inserted text.
std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
  // An empty search string is found at every position and would not move the loop forward, so it
  // has to be caught here.
  if (placeholder.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(placeholder, from)) != std::string_view::npos; from = at + placeholder.size()) {
    out.append(text.substr(from, at - from));
    out.append(value);
  }
  // Adds what follows the last match. Without any match, from is still 0 and this copies the whole
  // text.
  out.append(text.substr(from));
  return out;
}

int indexOf(std::string_view text, std::string_view part) {
  size_t at = text.find(part);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Turns a 24-hour time into the letter's wording: "00:05" becomes "12:05 a.m.", "09:15" becomes
// "9:15 a.m.", "12:00" becomes "12:00 p.m." and "14:30" becomes "2:30 p.m.". Only the first five
// characters are used, so seconds are dropped.
std::string fmtTime12h(std::string_view t) {
  // Text too short or without a colon in third place is returned unchanged, which also keeps the
  // fixed index reads below inside the string.
  if (t.size() < 5 || t[2] != ':') return std::string(t);
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const std::string_view minutes = t.substr(3, 2);
  const char* suffix = h >= 12 ? " p.m." : " a.m.";
  if (h == 0) return "12:" + std::string(minutes) + suffix;
  // Hours 1 to 12 keep their own digits, less a leading zero; midnight has already been handled
  // above, and later hours have 12 taken off below.
  if (h <= 12) {
    std::string_view hour = t.substr(0, 2);
    if (hour[0] == '0') hour.remove_prefix(1);
    return std::string(hour) + ":" + std::string(minutes) + suffix;
  }
  return std::to_string(h - 12) + ":" + std::string(minutes) + suffix;
}

// Applies the tenancy's values first, then what the landlord typed, then the tradesperson. An
// input left empty skips its step, so its placeholder survives and UnfilledFields can report it.
// The template itself is not changed.
std::string FillTemplateBody(const CommTemplateFillData& d) {
  std::string s = staticFills(d, d.Template.Body);
  if (!d.ExtraDate.empty()) {
    const std::string date = fmtDate(d.ExtraDate);
    for (std::string_view p : kFirstDate) s = replaceAll(s, p, date);
  }
  const std::array<const std::string*, 4> more = {&d.ExtraDate2, &d.ExtraDate3, &d.ExtraDate4, &d.ExtraDate5};
  // The index is two behind the placeholder number: entry 0 fills "[Date2]" and entry 3 fills
  // "[Date5]". Each date is tested on its own, so a gap in the middle does not stop later ones.
  for (size_t k = 0; k < more.size(); ++k)
    if (!more[k]->empty()) s = replaceAll(s, "[Date" + std::to_string(k + 2) + "]", fmtDate(*more[k]));
  if (!d.ExtraTime.empty()) {
    const std::string time = fmtTime12h(d.ExtraTime);
    s = replaceAll(s, "[Time]", time);
    s = replaceAll(s, "[Approximate time]", time);
  }
  if (!d.ExtraDetail.empty())
    for (std::string_view p : kDetail) s = replaceAll(s, p, d.ExtraDetail);
  if (!d.ExtraMessage.empty()) s = replaceAll(s, "[Your message here]", d.ExtraMessage);
  // Only the three values that the placeholder offers are accepted; anything else leaves "[1/2/3]"
  // in the notice.
  if (d.ExtraNoticeNo == "1" || d.ExtraNoticeNo == "2" || d.ExtraNoticeNo == "3")
    s = replaceAll(s, "[1/2/3]", d.ExtraNoticeNo);
  return tradieFill(d, std::move(s));
}

std::string FillSubject(const CommTemplateFillData& d) {
  // A custom letter may have no subject: its title and the address stand in.
  const std::string subject =
      d.Template.Subject.empty() ? d.Template.Title + " - [Property Address]" : d.Template.Subject;
  // A subject takes only the address and the tenant's name. Any other placeholder in a custom
  // subject stays as written.
  std::string s = replaceAll(subject, "[Property Address]", d.PropertyAddress);
  s = replaceAll(s, "[Tenant Name]", d.TenantName);
  // A subject must be a single line, and a custom subject or an inserted name may contain a break.
  // This runs after the substitutions so that it covers the inserted values too; "\r\n" becomes
  // two spaces.
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// The same first and last steps as FillTemplateBody without the typed inputs between them, so
// date, time, detail, message and notice number placeholders remain in the result.
std::string templateBodyWithStaticFills(const CommTemplateFillData& d) {
  return tradieFill(d, staticFills(d, d.Template.Body));
}

// Lists bracketed texts in order of appearance, brackets included, with repeats kept: "[Date] at
// [Time], [Date]" gives three entries. It goes by brackets alone, so bracketed words the landlord
// typed are listed as well.
std::vector<std::string> UnfilledFields(std::string_view body) {
  std::vector<std::string> out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '[') continue;
    // The search for the closing bracket stops at the end of the line, so a stray "[" cannot
    // swallow the following paragraphs. In that case i stays put and the scan goes on with the
    // next character.
    size_t j = i + 1;
    while (j < body.size() && body[j] != ']' && body[j] != '\n') ++j;
    if (j < body.size() && body[j] == ']') {
      out.emplace_back(body.substr(i, j - i + 1));
      // Moves to the closing bracket, and the loop's own step then goes past it, so the inside of
      // a reported field is not scanned again.
      i = j;
    }
  }
  return out;
}

bool bodyHasDate(std::string_view body) {
  for (std::string_view p : kFirstDate)
    if (has(body, p)) return true;
  return false;
}

// Gives the highest date number present, not a tally: a body with "[Date]" and "[Date3]" gives 3,
// and one with only "[Date2]" gives 2. The notice of anti-social behaviour gives 2, from "[notice
// date]" and "[Date2]".
int bodyDateCount(std::string_view body) {
  int n = bodyHasDate(body) ? 1 : 0;
  for (int k = 2; k <= 5; ++k)
    if (has(body, "[Date" + std::to_string(k) + "]")) n = k;
  return n;
}

bool bodyHasDetail(std::string_view body) {
  for (std::string_view p : kDetail)
    if (has(body, p)) return true;
  return false;
}

bool bodyHasMessage(std::string_view body) { return has(body, "[Your message here]"); }
// Must be the same literal that FillTemplateBody replaces, or the field would be detected and
// never filled.
bool bodyHasNoticeNo(std::string_view body) { return has(body, "[1/2/3]"); }

// Picks the text key for the caption of date input n, counted from 1. Only the first input has
// captions by meaning, and the first match in this order wins: a body with both "[due date]" and
// "[end date]" is captioned as due. "[Date]" and "[date]" get the default.
std::string_view datePlaceholderKey(std::string_view body, int n) {
  if (n != 1) return "ll.templates.date_n";
  if (has(body, "[due date]")) return "ll.templates.date_due";
  if (has(body, "[effective date]")) return "ll.templates.date_effective";
  if (has(body, "[end date]")) return "ll.templates.date_end";
  if (has(body, "[notice date]")) return "ll.templates.date_notice";
  return "ll.templates.date_default";
}

// Adds two calendar days to a date written as year-month-day and returns the same form: the 30th
// of a 30-day month gives the 2nd of the next. Input that is not a valid date in that form comes
// back unchanged.
std::string minInspectionDate(std::string_view today) {
  using namespace std::chrono;
  // Reads exactly n digits starting at position at, and fails on any other character, so signs and
  // spaces are refused. It does not check the length itself; the caller must have done so.
  auto num = [&](size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (today[i] < '0' || today[i] > '9') return false;
      out = out * 10 + (today[i] - '0');
    }
    return true;
  };
  int y, m, d;
  // The length test has to come first: the conditions stop at the first failure, so the index
  // reads and num run only on ten characters. Once all have passed, y, m and d are set.
  if (today.size() != 10 || today[4] != '-' || today[7] != '-' || !num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d))
    return std::string(today);
  year_month_day ymd{year{y}, month{unsigned(m)}, day{unsigned(d)}};
  // Digits alone do not make a date: month 13 or 30 February gets this far and is refused here,
  // before the conversion to days.
  if (!ymd.ok()) return std::string(today);
  // Adding on the day count carries over month ends, leap days and year ends, which adding 2 to
  // the day number would not.
  year_month_day later{sys_days{ymd} + days{2}};
  return fmt::format("{:04d}-{:02d}-{:02d}", int(later.year()), unsigned(later.month()), unsigned(later.day()));
}

}  // namespace html
