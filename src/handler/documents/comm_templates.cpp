// Letters from templates: fill data, the fill page, the print view and the send road.
#include "handler/documents/comm_templates.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/crm.h"
#include "handler/documents/letters.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/law_choice.h"
#include "handler/ledger/transactions.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_choices.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "pdf/letters.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/documents/comm_template_pages.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"

namespace handler {
namespace {

// The overdue dates of a tenancy in arrears: the first day of the oldest unpaid period "to" the last
// day of the newest period due, in the letter date format.
std::string overdueDates(std::string_view start, std::string_view frequency, std::string_view today,
                         long daysInArrears) {
  // An unreadable date or no days in arrears gives an empty text, as there is no range to state.
  auto s = rent::ParseDate(start);
  auto t = rent::ParseDate(today);
  if (!s || !t || daysInArrears <= 0) return "";
  // Counts back from today: 12 days in arrears on 20 March gives 8 March.
  const rent::Date oldest = *t - std::chrono::days{daysInArrears};
  // Finds the first period end, counted from the tenancy's start, that is not before today; the
  // day before it is the last day covered. A weekly tenancy from 1 March, seen on 20 March, steps
  // through 8 and 15 March and stops at 22 March with n = 3, so the range ends on 21 March. When a
  // period starts today the range ends yesterday. The cap on n bounds the loop for a very old
  // start date.
  long n = 1;
  while (rent::advancePeriods(*s, n, frequency) < *t && n < 100000) ++n;
  const rent::Date last = rent::advancePeriods(*s, n, frequency) - std::chrono::days{1};
  return html::fmtDate(rent::FormatDate(oldest)) + " to " + html::fmtDate(rent::FormatDate(last));
}

// Appends to d.Tradies. A database error is logged and not passed on, so the letter is still drawn
// with whatever was read.
void loadTradies(Handler& h, std::string_view ownerID, html::CommTemplateFillData& d) {
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, full_name, company_name FROM tradies WHERE owner_id = $1::uuid ORDER BY full_name, id",
          {q.OwnerID()});
      while (rows.Next()) {
        html::LetterTradie t;
        rows.Scan(t.ID, t.FullName, t.CompanyName);
        t.ID = store::NormalizeID(t.ID);
        d.Tradies.push_back(std::move(t));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("letters: tradespeople", {{"err", e.what()}});
  }
}

// The tenancy id is escaped here because it may be raw form text. The flash is added as given:
// message keys such as "ERR:flash.no_email_on_file" go in bare, while free text must be escaped by
// the caller first.
std::string fillURL(std::string_view letterPath, std::string_view tenancyID, std::string_view flash) {
  return "/app/templates/" + std::string(letterPath) + "/fill?tenancy_id=" + http::QueryEscape(tenancyID) +
         "&flash=" + std::string(flash);
}

// Why a built-in letter cannot be filled for the chosen tenancy: a New Zealand notice, or a letter
// whose law holds no figure for the property's state.
std::string refusedFlash(const html::CommTemplate& t) {
  return t.NZOnly ? "ERR:flash.letter_nz_only" : "ERR:flash.letter_not_in_state";
}

// Puts the separator before each item but the first: "a" and "b" give "a, b", and an empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

}  // namespace

std::string fillFromTenancy(Handler& h, std::string_view ownerID, html::CommTemplateFillData& d) {
  std::string today;
  if (!runtime::Valid(d.TenancyID)) return ownerToday(h, ownerID);
  const std::string id = store::NormalizeID(d.TenancyID);
  std::string country, state, start, frequency;
  std::int64_t perPeriod = 0;
  bool found = false;
  try {
    // Two queries in one read, in this order: the first finds the property's jurisdiction, which
    // gives the local date, and the second needs that date to pick the rent in force.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), t.start_date::text FROM tenancies t "
                   "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
                   "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(country, state, start);
      if (!found) return;
      // A property with no country counts as New Zealand, through the COALESCE in the query above.
      const jurisdiction::Config& rules = jurisdiction::ForProperty(country, state);
      today = rules.Now(h.clock()).DateText();
      // A built-in letter is the one its law words for this property's jurisdiction; where that law
      // has no such letter it cannot be filled for it (a custom letter is the landlord's own text).
      if (!d.Template.Slug.starts_with("custom-")) {
        // A refusal is only flagged. The tenancy's values are still read below, so the fill page
        // can show them, and the print and send handlers test the flag themselves.
        if (auto own = html::CommTemplateFor(d.Template.Slug, rules)) d.Template = std::move(*own);
        else d.LetterRefused = true;
      }
      // The three rent subqueries share one condition and order, so they describe the same
      // schedule row: the latest one effective on or before today. With rents set from 1 January
      // and 1 July, a letter written on 30 June states the January rent. A property with no
      // schedule yet gives zero amounts and a weekly frequency. The parameter today must already
      // be set, which the jurisdiction lookup above does.
      q.QueryRow(
           "SELECT tn.full_name, COALESCE(tn.email, ''), p.address_line1 || ', ' || COALESCE(p.city, ''), "
           "COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.property_id = t.property_id AND "
           "r.owner_id = t.owner_id AND r.effective_date <= $3::date ORDER BY r.effective_date DESC LIMIT 1), 0), "
           "COALESCE((SELECT r.payment_frequency FROM rent_schedule r WHERE r.property_id = t.property_id AND "
           "r.owner_id = t.owner_id AND r.effective_date <= $3::date ORDER BY r.effective_date DESC LIMIT 1), 'weekly'), "
           "COALESCE((SELECT r.rent_cents_per_period FROM rent_schedule r WHERE r.property_id = t.property_id AND "
           "r.owner_id = t.owner_id AND r.effective_date <= $3::date ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint, "
           "o.full_name, COALESCE(o.phone, ''), COALESCE(o.company_name, '') FROM tenancies t "
           "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "JOIN owners o ON o.id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {id, q.OwnerID(), today})
          .Scan(d.TenantName, d.TenantEmail, d.PropertyAddress, d.WeeklyRentCents, frequency, perPeriod, d.LandlordName,
                d.LandlordPhone, d.LandlordCompany);
    });
  } catch (const std::exception& e) {
    logging::Error("letters: tenancy lookup", {{"err", e.what()}});
    // If the second query failed, today already holds the property's date and is kept; it is empty
    // only when the failure came before the jurisdiction was known.
    return today.empty() ? ownerToday(h, ownerID) : today;
  }
  if (!found) return ownerToday(h, ownerID);
  d.PaymentFrequency = frequency;
  // The rent as set, per period of its own frequency.
  d.RentCentsPerPeriod = rent::rentPerPeriod({rent::Date{}, d.WeeklyRentCents, perPeriod, frequency}, frequency);
  // The overdue-rent notice states the tenancy's own arrears.
  if (html::indexOf(d.Template.Body, "[overdue dates]") >= 0) {
    // Has its own try so that a failure here leaves only the overdue values unset; the names,
    // address and rent read above stay filled.
    try {
      // A tenancy that is paid up or in credit gets no overdue dates and no amount.
      if (auto owed = loadTenancyArrears(h, ownerID, id); owed && owed->ArrearsCents > 0) {
        // The substr keeps the YYYY-MM-DD part of the stored start date. The same frequency that
        // describes the rent drives the period steps, so the dates line up with the rent periods.
        d.OverdueDates = overdueDates(start.substr(0, 10), frequency, today, owed->DaysInArrears);
        d.OverdueCents = owed->ArrearsCents;
      }
    } catch (const std::exception& e) {
      logging::Error("letters: arrears", {{"err", e.what()}});
    }
  }
  return today;
}

// Builds the letter's data from the posted form, for both printing and sending. The template is
// copied into d, so t stays as the caller loaded it even when the tenancy's law brings in another
// wording.
html::CommTemplateFillData buildFillData(Handler& h, const http::Request& req, const html::CommTemplate& t) {
  html::CommTemplateFillData d;
  d.Template = t;
  d.TenancyID = req.FormValue("tenancy_id");
  d.ExtraDate = req.FormValue("extra_date");
  d.ExtraDate2 = req.FormValue("extra_date2");
  d.ExtraDate3 = req.FormValue("extra_date3");
  d.ExtraDate4 = req.FormValue("extra_date4");
  d.ExtraDate5 = req.FormValue("extra_date5");
  d.ExtraTime = req.FormValue("extra_time");
  d.ExtraDetail = req.FormValue("extra_detail");
  d.TradieID = req.FormValue("tradie_id");
  d.ExtraMessage = req.FormValue("extra_message");
  d.ExtraNoticeNo = req.FormValue("extra_notice_no");
  // Without a usable tenancy id the posted values alone come back. The tenant's email is then
  // empty, which the send handler relies on to stop.
  if (!runtime::Valid(d.TenancyID)) return d;
  fillFromTenancy(h, req.ctx.ownerID, d);
  // The list is needed here only to look up a chosen tradesperson, so it is not loaded when none
  // was picked.
  if (t.Category == "maintenance" && !d.TradieID.empty()) loadTradies(h, req.ctx.ownerID, d);
  return d;
}

namespace {

// The fill page of a letter from the query: the chooser's tenancies (or its type-ahead, past
// kPickerListMax), the tradespeople of a maintenance letter, and the chosen tenancy's values.
// A refused post draws the page again (422) with the message and what was typed.
void fillPage(Handler& h, http::Request& req, http::Response& res, const html::CommTemplate& t, std::string baseURL,
              bool tradies, std::string_view refusal = {}) {
  html::CommTemplatePage p;
  p.SignState = signingAvailability(h);
  html::CommTemplateFillData& d = p.Data;
  // A first visit carries the values in the query string, a refused post carries the same names in
  // its form body. Reading through this one function lets both draw the same page.
  auto value = [&](std::string_view k) { return refusal.empty() ? req.Query(k) : req.FormValue(k); };
  d.Template = t;
  d.TenancyID = value("tenancy_id");
  d.ExtraDate = value("extra_date");
  d.ExtraTime = value("extra_time");
  d.ExtraDetail = value("extra_detail");
  d.ExtraMessage = value("extra_message");
  d.ExtraNoticeNo = value("extra_notice_no");
  if (tradies) d.TradieID = value("tradie_id");
  // The "ERR:" prefix marks an error, as in the flashes that the redirects carry.
  d.Flash = refusal.empty() ? req.Query("flash") : "ERR:" + std::string(refusal);
  d.BaseURL = std::move(baseURL);
  const std::string& owner = req.ctx.ownerID;
  try {
    const auto today = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The live tenancies (a draft has nobody to write to yet); past a select's size they are
      // searched, and only one row past it is read to know.
      d.TenancySearch = moreCurrentTenanciesThan(q, today, static_cast<std::size_t>(html::kPickerListMax), true);
      // Past the limit d.Tenancies stays empty and the page is told through TenancySearch to offer
      // the search instead.
      if (d.TenancySearch) return;
      auto all = loadActiveTenancies(q, today, true);
      d.Tenancies.reserve(all.size());
      // The store writes ids in lower case (PostgreSQL's uuid text is lower case too).
      for (auto& o : all)
        d.Tenancies.push_back({std::move(o.ID), std::move(o.PropertyAddress), std::move(o.TenantName),
                               o.WeeklyRentCents, std::move(o.PaymentFrequency), o.RentCentsPerPeriod});
    });
  } catch (const std::exception& e) {
    // The page is still drawn after a failed read, with an empty or partly filled chooser.
    logging::Error("UICommTemplateFill", {{"err", e.what()}});
  }
  if (tradies && t.Category == "maintenance") loadTradies(h, owner, d);
  // Called even when no tenancy is chosen: it then returns the owner's own date, which still gives
  // the earliest inspection date. With a tenancy, the limit follows the property's local date.
  p.MinDate = html::minInspectionDate(fillFromTenancy(h, owner, d));
  // On a refused post the message about the posted field is kept, since that is what the user has
  // to correct first.
  if (d.LetterRefused && refusal.empty()) d.Flash = refusedFlash(t);
  render(res, req, [&](html::Html& out) { html::CommTemplateFillPage(out, req.ctx, p); });
  // Set after the page is rendered, so the drawing cannot replace it. A normal visit keeps the
  // status that render gives.
  if (!refusal.empty()) res.status = 422;
}

// The letter's own fields as posted: real dates, texts of their length; the first refusal's message.
std::optional<std::string> fillRefusal(const http::Request& req) {
  input::Form in(req);
  for (auto name : {"extra_date", "extra_date2", "extra_date3", "extra_date4", "extra_date5"})
    in.Date({name, "Date", 20});
  // The two ids are checked here as texts only. Whether the tenancy id has the form of an id is
  // tested later, in buildFillData.
  in.Text({"tenancy_id", "Tenancy", 100});
  in.Text({"tradie_id", "Tradesperson", 100});
  in.Text({"extra_time", "Time", 20});
  in.Text({"extra_detail", "Details", 500});
  in.Text({"extra_message", "Message", input::kNotesChars});
  in.Text({"extra_notice_no", "Notice number", 20});
  if (!in.refusal()) return std::nullopt;
  return in.refusal()->message;
}

// Draws the fill page again when the post's fields are refused; true when it did.
bool refusedFill(Handler& h, http::Request& req, http::Response& res, const html::CommTemplate& t,
                 std::string_view letterPath) {
  auto why = fillRefusal(req);
  if (!why) return false;
  // The path tells the two kinds of letter apart: "custom/" and an id is the landlord's own
  // letter, drawn without tradespeople, and anything else is a built-in slug. The slug of a custom
  // letter starts with "custom-" instead, so the two prefixes are not interchangeable.
  fillPage(h, req, res, t, "/app/templates/" + std::string(letterPath), !letterPath.starts_with("custom/"), *why);
  return true;
}

}  // namespace

void UICommTemplates(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::CustomTemplate> custom;
  html::LawChoice law;
  // The law choice is read first because the page cannot be drawn without it: if that fails,
  // law.Shown stays null and the answer is a 500. If only the query for custom letters fails, the
  // library is still shown with the letters read so far.
  try {
    law = accountLawChoice(h, req);  // the library offers the letters of each jurisdiction the account holds
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT id::text, title, subject, body FROM custom_templates WHERE owner_id = $1::uuid "
          "ORDER BY created_at DESC",
          {q.OwnerID()});
      while (rows.Next()) {
        html::CustomTemplate c;
        rows.Scan(c.ID, c.Title, c.Subject, c.Body);
        c.ID = store::NormalizeID(c.ID);
        custom.push_back(std::move(c));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UICommTemplates", {{"err", e.what()}});
  }
  if (!law.Shown) return res.Error("database error", 500);
  render(res, req, [&](html::Html& out) { html::CommTemplatesPage(out, req.ctx, law, custom); });
}

void UICommTemplateFill(Handler& h, http::Request& req, http::Response& res) {
  auto t = html::CommTemplateBySlug(req.Param("slug"));
  if (!t) return res.Error(kNotFound, 404);
  // Before a tenancy is chosen the letter reads as the law the library listed it under (the chosen
  // tenancy's property decides it after).
  if (!runtime::Valid(req.Query("tenancy_id"))) {
    try {
      // Where the account's law has no wording of its own for this letter, the one found by slug
      // stays.
      if (auto own = html::CommTemplateFor(t->Slug, *accountLawChoice(h, req).Shown)) t = std::move(own);
    } catch (const std::exception& e) {
      logging::Error("UICommTemplateFill: account law", {{"err", e.what()}});
    }
  }
  fillPage(h, req, res, *t, "/app/templates/" + t->Slug, true);
}

namespace {

// The letter filled from the posted form, or the redirect back to its fill page when it cannot go
// out (a New Zealand notice for a property elsewhere, unfilled placeholders).
std::optional<html::CommTemplateFillData> filledOrRefused(Handler& h, http::Request& req, http::Response& res,
                                                          const html::CommTemplate& t, std::string_view letterPath,
                                                          std::string_view verb) {
  // An empty result means the response has already been written, as a redrawn page or a redirect,
  // so the caller must return at once. The posted fields are checked first, then the law, then the
  // placeholders.
  if (refusedFill(h, req, res, t, letterPath)) return std::nullopt;
  html::CommTemplateFillData d = buildFillData(h, req, t);
  if (d.LetterRefused) {
    uiRedirect(res, req, fillURL(letterPath, d.TenancyID, refusedFlash(t)));
    return std::nullopt;
  }
  // Must be filled before the next test, which searches the finished text for placeholders that
  // got no value.
  d.FilledBody = html::FillTemplateBody(d);
  if (auto left = html::UnfilledFields(d.FilledBody); !left.empty()) {
    // The verb completes the message: "printing" gives "Please fill in all fields before
    // printing:" and then the missing fields. It is free text, so it is escaped before going into
    // the URL, unlike the message key above.
    uiRedirect(res, req,
               fillURL(letterPath, d.TenancyID,
                       http::QueryEscape("ERR:Please fill in all fields before " + std::string(verb) + ": " +
                                         joined(left))));
    return std::nullopt;
  }
  d.FilledSubject = html::FillSubject(d);
  return d;
}

}  // namespace

void UICommTemplatePrint(Handler& h, http::Request& req, http::Response& res) {
  auto t = html::CommTemplateBySlug(req.Param("slug"));
  if (!t) return res.Error(kNotFound, 404);
  auto d = filledOrRefused(h, req, res, *t, t->Slug, "printing");
  if (!d) return;
  // Printing draws the same page as filling, this time with FilledBody and FilledSubject set. The
  // data is moved out of d, so from here on it is read through p.Data.
  html::CommTemplatePage p{std::move(*d), "", signingAvailability(h)};
  p.Data.BaseURL = "/app/templates/" + t->Slug;
  render(res, req, [&](html::Html& out) { html::CommTemplateFillPage(out, req.ctx, p); });
}

namespace {

// Shared by built-in and custom letters; letterPath is what leads a redirect back to the right
// fill page. The steps run in a fixed order: refusals, then the PDF is drawn and filed, then the
// email that carries its bytes, then the communication log.
void commTemplateSendImpl(Handler& h, http::Request& req, http::Response& res, const std::string& letterPath,
                          const html::CommTemplate& t) {
  const std::string& owner = req.ctx.ownerID;
  if (refusedFill(h, req, res, t, letterPath)) return;
  html::CommTemplateFillData d = buildFillData(h, req, t);
  // This also catches a post with no tenancy chosen, since the tenant's email is read from the
  // tenancy.
  if (d.TenantEmail.empty())
    return uiRedirect(res, req, fillURL(letterPath, d.TenancyID, "ERR:flash.no_email_on_file"));
  // The refusals come before anything is written.
  if (d.LetterRefused) return uiRedirect(res, req, fillURL(letterPath, d.TenancyID, refusedFlash(t)));
  // The same placeholder test as for printing, so a letter with a gap in it is neither filed nor
  // emailed.
  d.FilledBody = html::FillTemplateBody(d);
  if (auto left = html::UnfilledFields(d.FilledBody); !left.empty())
    return uiRedirect(res, req,
                      fillURL(letterPath, d.TenancyID,
                              http::QueryEscape("ERR:Please fill in all fields before sending: " + joined(left))));
  d.FilledSubject = html::FillSubject(d);

  // The id is known to be well formed here: an email address could only have been read for a valid
  // tenancy id.
  const std::string tenancyID = store::NormalizeID(d.TenancyID);
  std::string ownerEmail, ownerName, propertyID, country, state;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT email, full_name FROM owners WHERE id = $1::uuid", {q.OwnerID()})
          .TryScan(ownerEmail, ownerName);
      q.QueryRow(
           "SELECT t.property_id::text, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t "
           "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
           {tenancyID, q.OwnerID()})
          .TryScan(propertyID, country, state);
    });
  } catch (const std::exception& e) {
    logging::Error("UICommTemplateSend: owner", {{"err", e.what()}});
  }
  // The body and subject are already filled, so this changes only the name handed to the PDF
  // below.
  d.LandlordName = ownerName;
  // Values are given by position, so their order must follow the struct's fields; they are texts,
  // and a swapped pair would still compile.
  pdf::CommTemplateFillData letter{d.FilledSubject, d.PropertyAddress, d.TenantName, d.FilledBody, d.LandlordName};

  LetterToFile l;
  l.OwnerID = owner;
  l.PropertyID = propertyID;
  l.TenancyID = tenancyID;
  l.Filename = letterFileName(fmt::format("{} - {}.pdf", t.Title, d.PropertyAddress));
  l.Description = t.Title;
  // The date is the one at the property, not the server's: at 21:00 UTC on 4 May it is already 5
  // May in New Zealand.
  l.Today = jurisdiction::ForProperty(country, state).Now(h.clock()).DateText();
  l.SignerName = ownerName;
  l.SignerEmail = ownerEmail;
  // The connection's address is used when there is one, and the one in the request context
  // otherwise.
  l.SignerIP = req.remoteAddr.empty() ? req.ctx.clientIP : req.remoteAddr;
  l.Metadata = {{"context", "comm_template"}, {"template", t.Title}};
  l.Feature = "UICommTemplateSend";
  // Captures by reference, which holds because letter outlives the filing call made below in this
  // same function. A Draw kept beyond this function would refer to a dead object.
  l.Draw = [&](const pdf::LetterOptions& o) { return pdf::buildCommTemplatePDF(letter, o); };
  FiledLetter filed;
  try {
    // An exception here ends the send before any email goes out. A letter that was drawn but not
    // filed or not signed does not throw for that reason alone: the result says so, and the
    // closing message depends on it.
    filed = fileAndNotariseLetter(h, l);
  } catch (const std::exception& e) {
    logging::Error("UICommTemplateSend: pdf", {{"err", e.what()}});
    return uiRedirect(res, req, fillURL(letterPath, d.TenancyID, "ERR:flash.pdf_gen_failed"));
  }
  // The milliseconds make the text below differ between two sends of the same letter to the same
  // tenancy; the path and the tenancy alone would repeat.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(h.clock().Now().time_since_epoch()).count();
  LetterEmail m{owner,
                fmt::format("comm-template:{}:{}:{}", letterPath, d.TenancyID, ms),
                d.TenantEmail,
                ownerEmail,
                ownerName,
                d.TenantName,
                d.PropertyAddress,
                d.FilledSubject,
                d.FilledBody,
                t.Title,
                l.Filename,
                filed.Bytes,
                filed.Filed};
  std::string failure;
  // failure receives the reason, which goes both to the log and, escaped, into the message the
  // user sees.
  if (!sendLetterEmail(h, req.ctx, m, &failure)) {
    logging::Error("UICommTemplateSend: email failed", {{"slugOrPath", letterPath}, {"err", failure}});
    return uiRedirect(res, req, fillURL(letterPath, d.TenancyID, http::QueryEscape("ERR:Email failed: " + failure)));
  }
  // Logged only once the email has gone, so a failed send leaves no entry saying that the tenant
  // was written to.
  logCommToCRM(h, owner, tenancyID, t.Title, d.FilledBody);
  // The usage hook is optional, so it is tested before the call.
  if (h.TrackUsage) h.TrackUsage("templates_used");
  logging::Info("UICommTemplateSend: sent with PDF",
                {{"slugOrPath", letterPath}, {"to", d.TenantEmail}, {"cc", ownerEmail}, {"doc_id", filed.DocumentID}});
  // Filed is tested first: a letter that was not filed is reported as unsaved whatever Signed
  // says, and the unsigned message is for one that was filed without a signature.
  const char* flash = !filed.Filed    ? "flash.email_sent_unsaved"
                      : !filed.Signed ? "flash.email_sent_unsigned"
                                      : "flash.email_sent_with_pdf";
  uiRedirect(res, req, fillURL(letterPath, d.TenancyID, flash));
}

}  // namespace

void UICommTemplateSend(Handler& h, http::Request& req, http::Response& res) {
  auto t = html::CommTemplateBySlug(req.Param("slug"));
  if (!t) return res.Error(kNotFound, 404);
  commTemplateSendImpl(h, req, res, t->Slug, *t);
}

// ---- custom letters ----

std::optional<html::CommTemplate> loadCustomTemplate(Handler& h, const http::Request& req) {
  // Malformed, unknown and other owners' ids all give an empty result, because the query also
  // matches on the owner; callers answer each with the same 404. A database error is logged and
  // gives the same result.
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return std::nullopt;
  html::CommTemplate t;
  std::string id;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT id::text, title, subject, body, category FROM custom_templates "
                   "WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {store::NormalizeID(raw), q.OwnerID()})
                  .TryScan(id, t.Title, t.Subject, t.Body, t.Category);
    });
  } catch (const std::exception& e) {
    logging::Error("loadCustomTemplate", {{"err", e.what()}});
    return std::nullopt;
  }
  if (!found) return std::nullopt;
  // The "custom-" prefix has two readers: fillFromTenancy leaves such a letter's wording alone
  // whatever the property's law, and the edit page cuts the prefix off to get the id back.
  // Changing it means changing both.
  t.Slug = "custom-" + store::NormalizeID(id);
  return t;
}

namespace {

void customForm(http::Request& req, http::Response& res, const html::CustomTemplate& t, std::string_view message) {
  render(res, req, [&](html::Html& out) { html::CustomTemplateFormPage(out, req.ctx, t, message); });
}

// The id is left empty, as for a letter not stored yet; an update sets it from the address
// afterwards.
html::CustomTemplate postedCustom(const http::Request& req) {
  return {"", req.FormValue("title"), req.FormValue("subject"), req.FormValue("body")};
}

// The message of a posted letter whose texts are too long or unreadable; nothing when they pass.
std::optional<std::string> customTextRefusal(const html::CustomTemplate& t) {
  auto r = input::Check{}
               .Text({"title", "Title", 200}, t.Title)
               .Text({"subject", "Subject", 500}, t.Subject)
               .Text({"body", "Body", 50'000}, t.Body)
               .refusal();
  if (!r) return std::nullopt;
  return r->message;
}

}  // namespace

void UICustomTemplateNew(Handler&, http::Request& req, http::Response& res) { customForm(req, res, {}, ""); }

void UICustomTemplateCreate(Handler& h, http::Request& req, http::Response& res) {
  html::CustomTemplate t = postedCustom(req);
  if (t.Title.empty()) return customForm(req, res, {}, "Title is required");
  if (t.Body.empty()) return customForm(req, res, {"", t.Title, t.Subject, ""}, "Body is required");
  if (auto msg = customTextRefusal(t)) return customForm(req, res, t, *msg);
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Both timestamps take the same parameter, so a new letter starts with equal creation and
      // update times.
      q.Exec(
          "INSERT INTO custom_templates (id, owner_id, title, subject, body, created_at, updated_at) "
          "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $6, $6)",
          {runtime::New(), q.OwnerID(), t.Title, t.Subject, t.Body, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UICustomTemplateCreate", {{"err", e.what()}});
    // Draws the form with everything that was typed, so nothing is lost and it can be posted
    // again.
    return customForm(req, res, t, "Database error");
  }
  if (h.TrackUsage) h.TrackUsage("templates_created");
  // The "#custom" fragment has to come last, since text after it would not be sent as part of the
  // query.
  uiRedirect(res, req, "/app/templates?flash=flash.template_created#custom");
}

void UICustomTemplateEdit(Handler& h, http::Request& req, http::Response& res) {
  auto t = loadCustomTemplate(h, req);
  if (!t) return res.Error(kNotFound, 404);
  // Cuts the seven characters of "custom-" that loadCustomTemplate put in front, leaving the
  // stored id.
  customForm(req, res, {t->Slug.substr(7), t->Title, t->Subject, t->Body}, "");
}

void UICustomTemplateUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::CustomTemplate t = postedCustom(req);
  // The id comes from the address and is set before the checks, so a redrawn form still belongs to
  // the letter being edited.
  t.ID = store::NormalizeID(raw);
  if (t.Title.empty() || t.Body.empty()) return customForm(req, res, t, "Title and body are required");
  if (auto msg = customTextRefusal(t)) return customForm(req, res, t, *msg);
  // Counts the rows changed. It stays 0 both when the update throws and when no letter of this
  // owner has the id, so the success redirect follows only a real change.
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      n = q.Exec(
          "UPDATE custom_templates SET title = $3, subject = $4, body = $5, updated_at = $6 "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          {t.ID, q.OwnerID(), t.Title, t.Subject, t.Body, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UICustomTemplateUpdate", {{"err", e.what()}});
  }
  if (n == 0) return customForm(req, res, t, "Database error");
  uiRedirect(res, req, "/app/templates?flash=flash.template_updated#custom");
}

void UICustomTemplateDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      n = q.Exec("DELETE FROM custom_templates WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {store::NormalizeID(raw), q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UICustomTemplateDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Nothing deleted: the id is not one of the caller's templates.
  if (n == 0) return res.Error(kNotFound, 404);
  // A plain 200 with no page or redirect, unlike the create and update handlers.
  res.status = 200;
}

void UICustomTemplateFill(Handler& h, http::Request& req, http::Response& res) {
  auto t = loadCustomTemplate(h, req);
  if (!t) return res.Error(kNotFound, 404);
  // The address keeps the "custom/" path, so the page leads back to the custom letter's own
  // routes. The last argument leaves tradespeople out.
  fillPage(h, req, res, *t, "/app/templates/custom/" + req.Param("id"), false);
}

void UICustomTemplatePrint(Handler& h, http::Request& req, http::Response& res) {
  auto t = loadCustomTemplate(h, req);
  if (!t) return res.Error(kNotFound, 404);
  // Goes through the same checks as a built-in letter; the path differs, so that a refusal returns
  // to the custom letter's fill page.
  auto d = filledOrRefused(h, req, res, *t, "custom/" + req.Param("id"), "printing");
  if (!d) return;
  html::CommTemplatePage p{std::move(*d), ""};
  p.Data.BaseURL = "/app/templates/custom/" + req.Param("id");
  render(res, req, [&](html::Html& out) { html::CommTemplateFillPage(out, req.ctx, p); });
}

void UICustomTemplateSend(Handler& h, http::Request& req, http::Response& res) {
  auto t = loadCustomTemplate(h, req);
  if (!t) return res.Error(kNotFound, 404);
  // From here a custom letter is filed, signed, emailed and logged by the same code as a built-in
  // one.
  commTemplateSendImpl(h, req, res, "custom/" + req.Param("id"), *t);
}

}  // namespace handler
