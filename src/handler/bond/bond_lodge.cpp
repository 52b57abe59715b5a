// The lodgement page and submission, the LDG reference and the lodge-bond wizard.
#include "handler/bond/bond_lodge.h"

#include <cctype>
#include <optional>

#include "handler/activity.h"
#include "handler/bond/bond_connection.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "tenancy/current.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// Callers append "?flash=..." straight to these two paths, so neither may carry a query string of
// its own.
std::string tenancyPage(std::string_view id) { return "/app/tenancies/" + std::string(id); }
std::string lodgePage(std::string_view id) { return tenancyPage(id) + "/bond-lodge"; }
// A free-text flash (an error when err), escaped as a query value.
std::string flashQuery(std::string_view text, bool err = false) {
  // The ERR: mark and the text are escaped together, so a message holding a space or an ampersand
  // stays one query value.
  return "?flash=" + http::QueryEscape((err ? "ERR:" : "") + std::string(text));
}

// Decided by the code that jurisdiction::ForProperty resolves from country and state, not by
// comparing the country column itself. loadBondLodgeData has already turned a NULL in either into
// an empty string.
bool isNZProperty(const BondLodgeRow& r) { return jurisdiction::ForProperty(r.Country, r.State).Code == "NZ"; }

// Both texts go through TrimSpace and are then compared byte by byte without regard to case, so
// "TB-1A2B3C4D" equals "tb-1a2b3c4d". White space inside the text still counts: "12 Kea St" and
// "12  Kea St" differ in size and do not match.
bool equalFold(std::string_view rawA, std::string_view rawB) {
  const std::string a = model::TrimSpace(rawA), b = model::TrimSpace(rawB);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The communications-log entry of a bond step, inside the caller's transaction.
void bondLogEntry(store::Querier& q, std::string_view tenancyID, const std::string& body) {
  // Property and tenant are copied from the tenancy row itself, so the entry cannot disagree with
  // it. When the id is not a tenancy of this owner, the SELECT yields no row and nothing is
  // inserted, without an error.
  q.Exec(
      "INSERT INTO crm_log (id, owner_id, property_id, tenant_id, tenancy_id, entry_type, body) "
      "SELECT $1::uuid, t.owner_id, t.property_id, t.tenant_id, t.id, 'bond', $2 FROM tenancies t "
      "WHERE t.id = $3::uuid AND t.owner_id = $4::uuid",
      {runtime::New(), body, tenancyID, q.OwnerID()});
}

// The checklist's lodgement date and reference (an existing row only), and the automatic
// lodgement reminder gone; a reminder the landlord wrote stays.
void bondChecklistAndReminder(store::Querier& q, std::string_view tenancyID, const std::string& today,
                              std::string_view ref) {
  // Recording and confirmation both come through here, so the confirmation overwrites the
  // submission id with the bond number and the first date with the day of confirmation.
  q.Exec(
      "UPDATE tenancy_checklist SET bond_lodged_at = $1::date, bond_lodgement_ref = $2, updated_at = NOW() "
      "WHERE tenancy_id = $3::uuid AND owner_id = $4::uuid",
      {today, ref, tenancyID, q.OwnerID()});
  // The exact title is what marks a reminder as the automatic one. If kBondTitle changes, open
  // reminders stored under the old title are no longer found here.
  q.Exec("DELETE FROM reminders WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND NOT completed AND title = $3",
         {tenancyID, q.OwnerID(), tenancy::kBondTitle});
}

// Tests the path's id before normalising it, so the SQL casts to uuid, the redirect paths and the
// payment reference all work from one checked form. Nothing comes back for a malformed id, which
// the handlers answer with 404 before touching the database.
std::optional<std::string> routeID(const http::Request& req) {
  const std::string raw = req.Param("id");
  if (!bondPathID(raw)) return std::nullopt;
  return store::NormalizeID(raw);
}

}  // namespace

// "  Ana  Maria Silva " gives "Ana" and "Maria Silva", and a single word gives that word and an
// empty last name. loadBondLodgeData uses it to fill the two name fields that go into the
// lodgement request.
std::pair<std::string, std::string> splitName(std::string_view full) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : full) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A moved-from string has no guaranteed content, so it is cleared before it collects the
      // next word. The test for empty makes a run of white space end one word rather than add
      // blank ones.
      if (!cur.empty()) words.push_back(std::move(cur)), cur.clear();
    } else {
      cur += c;
    }
  }
  // The last word has no white space after it to push it, so it is added here.
  if (!cur.empty()) words.push_back(std::move(cur));
  if (words.empty()) return {"", ""};
  std::string last;
  // Joins the words from the second on with one space each, whatever stood between them before.
  for (size_t i = 1; i < words.size(); ++i) last += (i > 1 ? " " : "") + words[i];
  return {words[0], last};
}

// Worked out from the id each time rather than read back from the tenancy. UIBondSaveLDG rebuilds
// it to recognise a lodgement, so a change of format would make lodgements already sent fail that
// comparison.
std::string bondStatementReference(std::string_view tenancyID) { return "TB-" + std::string(tenancyID.substr(0, 8)); }

// An empty result means that no row matched, while a database error leaves as an exception. The
// callers depend on the difference: the first becomes a 404, the second a message on the tenancy
// page.
std::optional<BondLodgeRow> loadBondLodgeData(Handler& h, std::string_view ownerID, std::string_view tenancyID) {
  BondLodgeRow r;
  auto& d = r.d;
  d.TenancyID = std::string(tenancyID);
  // The rent in force on the property's today.
  const jurisdiction::Todays todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, ownerID));
  // Built once and reused, with every value bound as a parameter. The weekly rent is the latest
  // schedule entry on or before the property's today: with 50000 from 1 March and 55000 from 1
  // June, 15 May gives 50000, and no entry gives 0. A missing bedroom count is read as 3, and an
  // owner without a bond connection gets an empty landlord number.
  static const std::string sql =
      "SELECT t.bond_amount_cents, t.bond_lodged, COALESCE(t.bond_reference, ''), "
      "COALESCE(t.bond_submission_status, ''), COALESCE(t.bond_lodgement_number, ''), "
      "COALESCE(t.bond_submission_id, ''), t.start_date::text, COALESCE(t.tenancy_type, ''), "
      "COALESCE(p.address_line1, ''), COALESCE(p.suburb, ''), COALESCE(p.city, ''), COALESCE(p.postcode, ''), "
      "COALESCE(p.bedrooms, 3), COALESCE(p.country, ''), COALESCE(p.state, ''), tn.id::text, "
      "COALESCE(tn.full_name, ''), COALESCE(tn.email, ''), COALESCE(tn.phone, ''), "
      "COALESCE(tn.date_of_birth::text, ''), COALESCE(o.full_name, ''), o.email, COALESCE(o.phone, ''), "
      "COALESCE((SELECT rs.weekly_rent_cents FROM rent_schedule rs WHERE rs.property_id = t.property_id "
      "AND rs.owner_id = t.owner_id AND rs.effective_date <= " +
      jurisdiction::TodaySQL("p", 3) +
      " ORDER BY rs.effective_date DESC LIMIT 1), 0), "
      "COALESCE((SELECT bc.landlord_number FROM bond_connections bc WHERE bc.owner_id = t.owner_id), '') "
      "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id JOIN owners o ON o.id = t.owner_id "
      "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid";
  bool found = false;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    std::vector<store::Arg> args{tenancyID, q.OwnerID()};
    // TodaySQL was given 3 as its first placeholder, so these arguments must follow exactly the
    // tenancy id and the owner id.
    jurisdiction::AppendTodayArgs(args, todays);
    // The targets are matched to the selected columns by position, so a column added to the query
    // needs its target at the same place here.
    found = q.QueryRow(sql, args).TryScan(d.BondAmountCents, d.BondLodged, d.BondReference, d.SubmissionStatus,
                                          d.LodgementNumber, r.SubmissionID, d.StartDate, d.TenancyType,
                                          d.PropertyAddressLine1, d.PropertySuburb, d.PropertyCity, d.PropertyPostcode,
                                          d.Bedrooms, r.Country, r.State, d.TenantID, d.TenantFullName, d.TenantEmail,
                                          d.TenantPhone, d.TenantDOB, d.OwnerName, d.OwnerEmail, d.OwnerPhone,
                                          d.WeeklyRentCents, d.LandlordNumber);
  });
  if (!found) return std::nullopt;
  std::tie(d.TenantFirstName, d.TenantLastName) = splitName(d.TenantFullName);
  d.MBIEEnabled = bondConfigured(h.cfg());
  return r;
}

void recordBondLodgement(Handler& h, const http::RequestContext* ctx, std::string_view ownerID,
                         std::string_view tenancyID, std::string_view submissionID, std::string_view statementRef,
                         std::string_view paymentMethod) {
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // The day comes from the tenancy's jurisdiction, not from the server's date: 23:30 UTC on 30
    // June is already 1 July in New Zealand.
    const std::string today = jurisdiction::ForTenancyID(q, tenancyID).Now(h.clock()).DateText();
    // The submission id is stored twice on purpose of later use: completeBondLodgement replaces
    // bond_reference with the bond number, while bond_submission_id stays and tells UIBondSaveLDG
    // that this bond was submitted from here.
    q.Exec(
        "UPDATE tenancies SET bond_lodged = true, bond_reference = $1, bond_submission_id = $1, "
        "bond_submission_status = 'submitted', updated_at = $2 WHERE id = $3::uuid AND owner_id = $4::uuid",
        {submissionID, h.clock().Now(), tenancyID, q.OwnerID()});
    bondChecklistAndReminder(q, tenancyID, today, submissionID);
    bondLogEntry(q, tenancyID,
                 "Bond lodged with Tenancy Services\nSubmission ID: " + std::string(submissionID) +
                     "\nPayment method: " + std::string(paymentMethod) +
                     "\nStatement reference: " + std::string(statementRef));
    // Written through the same querier as the updates, so the activity entry stands or falls with
    // them.
    logActivityTx(q, ctx, ownerID, tenancyID, "", "bond.lodge",
                  "Bond lodged with Tenancy Services (" + std::string(submissionID) + ")");
  });
  // Reached only when the transaction did not throw, so the line is not logged for a lodgement
  // that failed to be recorded.
  logging::Info("bond lodge: TB records updated",
                {{"tenancy", std::string(tenancyID)}, {"submissionID", std::string(submissionID)}});
}

void completeBondLodgement(Handler& h, const http::RequestContext* ctx, std::string_view ownerID,
                           std::string_view tenancyID, std::string_view bondNumber) {
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    const std::string today = jurisdiction::ForTenancyID(q, tenancyID).Now(h.clock()).DateText();
    // Sets bond_lodged as well, because a bond lodged elsewhere gets here without
    // recordBondLodgement having run. bond_submission_id is left alone, so the reference can still
    // be checked when it is entered again.
    q.Exec(
        "UPDATE tenancies SET bond_reference = $1, bond_submission_status = 'completed', bond_lodged = true, "
        "updated_at = $2 WHERE id = $3::uuid AND owner_id = $4::uuid",
        {bondNumber, h.clock().Now(), tenancyID, q.OwnerID()});
    bondChecklistAndReminder(q, tenancyID, today, bondNumber);
    bondLogEntry(q, tenancyID, "Bond confirmed by Tenancy Services: " + std::string(bondNumber));
    logActivityTx(q, ctx, ownerID, tenancyID, "", "bond.confirmed", "Bond confirmed: " + std::string(bondNumber));
  });
  logging::Info("completeBondLodgement: updated",
                {{"tenancy", std::string(tenancyID)}, {"bondNumber", std::string(bondNumber)}});
}

// Shows the form without looking at the submission status or the landlord's connection;
// UIBondLodgeSubmit makes those checks when the form is posted.
void UIBondLodgePage(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req);
  if (!id) return res.Error(kNotFound, 404);
  std::optional<BondLodgeRow> row;
  try {
    row = loadBondLodgeData(h, req.ctx.ownerID, *id);
  } catch (const std::exception& e) {
    logging::Error("bond lodge page: load data", {{"tenancy", *id}, {"err", e.what()}});
    return res.Redirect(tenancyPage(*id) + flashQuery("Could not load bond data", true), 303);
  }
  if (!row) return res.Error(kNotFound, 404);
  // A bond of another jurisdiction is lodged with its own authority: the tenancy's page says so.
  if (!isNZProperty(*row)) return res.Redirect(tenancyPage(*id) + "?flash=ERR:flash.bond_nz_only", 303);
  // The messages that UIBondLodgeSubmit sends back to the form arrive in this parameter.
  row->d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::BondLodgePage(b, req.ctx, row->d); });
}

// Runs in a fixed order: check the form and the record, get a token, claim the tenancy, send, then
// record. The status goes from empty to 'submitting' and on to 'submitted', or back to NULL when
// sending fails. Moving the claim or the recording changes which failures can be retried.
void UIBondLodgeSubmit(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req);
  if (!id) return res.Error(kNotFound, 404);
  const std::string owner = req.ctx.ownerID;
  std::optional<BondLodgeRow> row;
  try {
    row = loadBondLodgeData(h, owner, *id);
  } catch (const std::exception& e) {
    logging::Error("loadBondLodgeData: query failed", {{"tenancy", *id}, {"err", e.what()}});
    return uiRedirect(res, req, tenancyPage(*id) + flashQuery("Could not load bond data", true));
  }
  if (!row || !isNZProperty(*row)) return res.Error(kNotFound, 404);
  const auto& d = row->d;
  // Sends the landlord back to the form for things to correct or try again there. Answers that end
  // the attempt, such as a bond already submitted, go to the tenancy page instead.
  auto back = [&](std::string_view text) { uiRedirect(res, req, lodgePage(*id) + flashQuery(text, true)); };
  if (!bondConfigured(h.cfg()))
    return uiRedirect(res, req, tenancyPage(*id) + "?flash=ERR:flash.bond_api_not_configured");
  const std::string method = req.FormValue("payment_method");
  // Only these two exact texts pass, since the chosen one is sent on unchanged as the payment's
  // method.
  if (method != "Direct Debit" && method != "Direct Credit") return back("Select a payment method");
  // A bond already on its way is never sent twice; nor is an empty one.
  if (d.BondLodged || !d.SubmissionStatus.empty())
    return uiRedirect(res, req,
                      tenancyPage(*id) + flashQuery("This bond was already submitted to Tenancy Services.", true));
  if (d.BondAmountCents <= 0) return back("This tenancy has no bond amount to lodge.");
  if (d.TenantEmail.empty() || d.TenantPhone.empty() || d.TenantDOB.empty())
    return back("Tenant email, phone, and date of birth are required for bond lodgement");
  // The number is read from the owner's bond connection and is empty when there is no such row.
  if (d.LandlordNumber.empty()) return back("Register with Tenancy Services first (Settings page)");
  const std::string ddAuth = req.FormValue("dd_auth_id");
  if (method == "Direct Debit" && ddAuth.empty())
    return back("Direct Debit requires your DDAUTHID from Tenancy Services");

  std::string token;
  try {
    // The token comes before the claim because a failure here leaves for the sign-in. Had the
    // tenancy been claimed first, it would stay 'submitting' and the landlord could not submit on
    // returning.
    token = getValidBondToken(h, owner);
  } catch (const std::exception& e) {
    logging::Info("bond lodge: no valid token, redirecting to RealMe", {{"owner", owner}, {"reason", e.what()}});
    return startBondOAuth(h, req, res, lodgePage(*id));
  }

  // Claim the tenancy before the call: of two submissions at once, one goes out.
  std::int64_t claimed = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The row read earlier may be out of date by now, so the conditions are tested again by the
      // update itself. The count of changed rows tells the outcome: 1 means this request holds the
      // claim, 0 that the tenancy no longer qualifies.
      claimed = q.Exec(
          "UPDATE tenancies SET bond_submission_status = 'submitting', updated_at = $1 WHERE id = $2::uuid "
          "AND owner_id = $3::uuid AND bond_amount_cents > 0 AND NOT bond_lodged "
          "AND COALESCE(bond_submission_status, '') = ''",
          {h.clock().Now(), *id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("bond lodge: claim failed", {{"tenancy", *id}, {"err", e.what()}});
    return back("Could not start the submission. Please try again.");
  }
  if (claimed != 1)
    return uiRedirect(res, req,
                      tenancyPage(*id) + flashQuery("This bond was already submitted to Tenancy Services.", true));

  const std::string ref = bondStatementReference(*id);
  bond::LodgementRequest lr;
  lr.LandlordID = d.LandlordNumber;
  // This and the records below are filled by position, so their values must keep the order of the
  // fields in the bond types.
  lr.TenancyAddress = {
      0, d.PropertyAddressLine1, "", d.PropertyCity, d.PropertyPostcode, "New Zealand", "House/Townhouse", d.Bedrooms};
  lr.Tenancy = bond::LodgeTenancy{d.StartDate, d.WeeklyRentCents};
  lr.Tenants.push_back({d.TenantFirstName, d.TenantLastName, d.TenantDOB, d.TenantEmail, d.TenantPhone, "Individual",
                        "Email", d.StartDate, std::nullopt});
  lr.Bond = {d.BondAmountCents, 0, "General Bond"};
  // The whole bond is also the payment: a bond of 220000 cents is passed as 220000, 0 and 220000.
  // The authorisation id goes along for Direct Debit only, even if the form sent one with Direct
  // Credit.
  lr.Payment = {
      method, "Individual", ref, d.BondAmountCents, 0, d.BondAmountCents, method == "Direct Debit" ? ddAuth : ""};
  std::string submission;
  try {
    // Has its own try block, apart from the recording further down, because only a failure of this
    // call may release the claim.
    submission = bondClient(h, token)->Lodge({lr}).SubmissionID;
  } catch (const std::exception& e) {
    logging::Error("bond lodge: MBIE submission failed", {{"tenancy", *id}, {"err", e.what()}});
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // NULL reads as an empty status in the claim's condition, so the landlord can submit
        // again. The test for 'submitting' keeps this from wiping a status that has moved on in
        // the meantime.
        q.Exec(
            "UPDATE tenancies SET bond_submission_status = NULL WHERE id = $1::uuid AND owner_id = $2::uuid AND "
            "bond_submission_status = 'submitting'",
            {*id, q.OwnerID()});
      });
    } catch (const std::exception& e2) {
      // A failure here is logged and not passed on, so the landlord still sees why the submission
      // itself failed. The tenancy then keeps its 'submitting' status.
      logging::Error("bond lodge: releasing the claim failed", {{"tenancy", *id}, {"err", e2.what()}});
    }
    return back("Submission failed: " + bondErrorForFlash(e.what()));
  }
  logging::Info("bond lodge: submitted", {{"tenancy", *id}, {"submissionID", submission}});
  // The hook is optional and is tested before the call. It runs before the recording, so an
  // accepted lodgement counts even when it cannot be recorded.
  if (h.TrackUsage) h.TrackUsage("bond_lodged");
  // Built ahead of the recording because the success message and the failure message both need it.
  // For Direct Credit it gives the reference by which the payment is matched to the lodgement.
  const std::string pay = method == "Direct Debit" ? "Payment will be debited from your bank account."
                                                   : "Pay Tenancy Services using reference " + ref + ".";
  try {
    recordBondLodgement(h, &req.ctx, owner, *id, submission, ref, method);
  } catch (const std::exception& e) {
    // Tenancy Services has the lodgement: the landlord must keep its reference. The tenancy stays
    // claimed, so it is not sent again.
    logging::Error("bond lodge: recording failed", {{"tenancy", *id}, {"submissionID", submission}, {"err", e.what()}});
    return uiRedirect(res, req,
                      tenancyPage(*id) + flashQuery("Bond submitted to Tenancy Services (ref: " + submission + "). " +
                                                        pay + " It could not be recorded here: keep this reference.",
                                                    true));
  }
  uiRedirect(res, req,
             tenancyPage(*id) + flashQuery("Bond submitted to Tenancy Services (ref: " + submission + "). " + pay +
                                           " Check your email for the LDG reference number."));
}

// Stores the reference first and looks it up afterwards, so it is kept when the look-up cannot be
// made or gives no final answer. The landlord may post it repeatedly; the post that finds the bond
// lodged with a number completes it.
void UIBondSaveLDG(Handler& h, http::Request& req, http::Response& res) {
  auto id = routeID(req);
  if (!id) return res.Error(kNotFound, 404);
  const std::string owner = req.ctx.ownerID;
  std::optional<BondLodgeRow> row;
  try {
    row = loadBondLodgeData(h, owner, *id);
  } catch (const std::exception& e) {
    logging::Error("bond LDG: load", {{"tenancy", *id}, {"err", e.what()}});
    return uiRedirect(res, req, tenancyPage(*id) + flashQuery("Could not load bond data", true));
  }
  if (!row || !isNZProperty(*row)) return res.Error(kNotFound, 404);
  std::string ldg = model::TrimSpace(req.FormValue("ldg_number"));
  // A reference is short ASCII text: anything longer or unreadable gets the same request.
  if ((!ldg.starts_with("LDG-") && !ldg.starts_with("ldg-")) ||
      !input::Check{}.Text({"ldg_number", "LDG reference", 30}, ldg).ok())
    return uiRedirect(res, req,
                      tenancyPage(*id) +
                          flashQuery("Enter the LDG reference from your MBIE email (e.g. LDG-00161068)", true));
  // Brings the lower-case prefix to the stored form: "ldg-00161068" becomes "LDG-00161068". A
  // mixed prefix such as "Ldg-" was already refused above.
  for (auto& c : ldg) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::int64_t stored = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      stored = q.Exec(
          "UPDATE tenancies SET bond_lodgement_number = $1, updated_at = $2 WHERE id = $3::uuid AND owner_id = $4::uuid",
          {ldg, h.clock().Now(), *id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("bond LDG: store", {{"tenancy", *id}, {"err", e.what()}});
    return uiRedirect(res, req,
                      tenancyPage(*id) + flashQuery("Could not save the LDG reference. Please try again.", true));
  }
  // The tenancy was there when it was loaded, so no changed row means it has gone since.
  if (stored == 0) return res.Error(kNotFound, 404);
  const std::string saved =
      "LDG reference saved. Enter it again once Tenancy Services has processed the payment to record the bond number.";
  const std::string& landlord = row->d.LandlordNumber;
  // The look-up needs both the landlord number and a configured service. Without them the saved
  // reference is the whole result and is reported as a success.
  if (landlord.empty() || !bondConfigured(h.cfg())) return uiRedirect(res, req, tenancyPage(*id) + flashQuery(saved));
  bond::LodgementStatusResponse st;
  try {
    // A missing token and a failed look-up end alike, with the message that the reference is
    // saved. Unlike the submission, this does not send the landlord to sign in.
    st = bondClient(h, getValidBondToken(h, owner))->GetLodgement(ldg, landlord);
  } catch (const std::exception& e) {
    logging::Info("bond LDG: look-up failed", {{"ldg", ldg}, {"err", e.what()}});
    return uiRedirect(res, req, tenancyPage(*id) + flashQuery(saved));
  }
  // The reference must be this tenancy's: its payment reference, or for a bond lodged elsewhere
  // the property's first address line.
  const bool ours = !row->SubmissionID.empty() ? equalFold(st.StatementReference, bondStatementReference(*id))
                                               : equalFold(st.AddressLine1, row->d.PropertyAddressLine1);
  if (!ours) {
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        // The row was loaded before the new reference was stored, so it still holds the earlier
        // one. NULLIF turns the empty string that stood for a NULL back into NULL.
        q.Exec(
            "UPDATE tenancies SET bond_lodgement_number = NULLIF($1, '') WHERE id = $2::uuid AND owner_id = $3::uuid",
            {row->d.LodgementNumber, *id, q.OwnerID()});
      });
    } catch (const std::exception& e) {
      logging::Error("bond LDG: restore", {{"tenancy", *id}, {"err", e.what()}});
    }
    return uiRedirect(res, req, tenancyPage(*id) + flashQuery("This LDG reference belongs to another tenancy.", true));
  }
  // Both conditions are needed, since the bond number becomes the tenancy's bond_reference:
  // "Lodged" with no number yet still counts as pending.
  if (st.StatusCode != "Lodged" || st.BondNumber.empty()) {
    logging::Info("bond LDG saved, status pending", {{"ldg", ldg}, {"status", st.StatusCode}});
    return uiRedirect(res, req, tenancyPage(*id) + flashQuery(saved));
  }
  try {
    // If this throws, the LDG reference is already stored, and entering it again repeats the
    // look-up and this step.
    completeBondLodgement(h, &req.ctx, owner, *id, st.BondNumber);
  } catch (const std::exception& e) {
    logging::Error("completeBondLodgement: failed", {{"tenancy", *id}, {"err", e.what()}});
    return uiRedirect(
        res, req,
        tenancyPage(*id) +
            flashQuery("Bond " + st.BondNumber +
                           " is confirmed by Tenancy Services, but it could not be recorded here. Please try again.",
                       true));
  }
  uiRedirect(res, req, tenancyPage(*id) + flashQuery("Bond confirmed: " + st.BondNumber));
}

// ---- the wizard ----

namespace {

// The candidates inside the caller's owner read, each open past its own property's today (`open`,
// tenancy::OpenPastTodays). The first three conditions are those of the partial index
// idx_tenancies_bond_to_lodge, which holds just these tenancies in the list's order: the list reads
// only the rows it shows.
std::vector<html::BondLodgeCandidate> readTenanciesNeedingBondLodge(store::Querier& q,
                                                                    const jurisdiction::Todays& open) {
  // The owner is $1, so the condition for current tenancies starts its placeholders at 2. A
  // property without a country counts as 'NZ', and 'AU' is the one value left out; the lodgement
  // page makes its own check with isNZProperty. The id at the end of the order keeps tenancies
  // with the same start date in a stable sequence.
  static const std::string sql =
      "SELECT t.id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), COALESCE(tn.full_name, ''), "
      "t.bond_amount_cents, t.start_date::text FROM tenancies t "
      "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
      "WHERE t.owner_id = $1::uuid AND t.bond_amount_cents > 0 AND NOT t.bond_lodged "
      "AND COALESCE(t.bond_submission_status, '') = '' AND " +
      tenancy::CurrentOnPropertyTodaySQL("t", "p", 2) +
      " AND COALESCE(p.country, 'NZ') <> 'AU' ORDER BY t.start_date DESC, t.id";
  std::vector<store::Arg> args{q.OwnerID()};
  // Must follow the owner id directly, to line up with the placeholders that start at 2.
  jurisdiction::AppendTodayArgs(args, open);
  std::vector<html::BondLodgeCandidate> out;
  auto rows = q.Query(sql, args);
  while (rows.Next()) {
    html::BondLodgeCandidate c;
    rows.Scan(c.TenancyID, c.PropertyAddress, c.TenantName, c.BondAmountCents, c.StartDate);
    out.push_back(std::move(c));
  }
  return out;
}

jurisdiction::Todays openPastToday(Handler& h, const jurisdiction::Config& account) {
  return tenancy::OpenPastTodays(jurisdiction::Todays::At(h.clock().Now(), account));
}

}  // namespace

// Opens an owner read of its own for callers that have none. The wizard uses the inner function
// directly, because it reads the connection in the same transaction.
std::vector<html::BondLodgeCandidate> loadTenanciesNeedingBondLodge(Handler& h, const jurisdiction::Config& account,
                                                                    std::string_view ownerID) {
  const auto open = openPastToday(h, account);
  std::vector<html::BondLodgeCandidate> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { out = readTenanciesNeedingBondLodge(q, open); });
  return out;
}

// Leads to one of four results: the first step when the service is not configured or not
// connected, a finished page when no bond is waiting, the lodgement page when exactly one is, and
// otherwise a list to pick from.
void UILodgeBondWizard(Handler& h, http::Request& req, http::Response& res) {
  if (!jurisdiction::IsNZ(req.ctx)) return res.Redirect("/app/?flash=ERR:flash.bond_api_nz_only", 303);
  html::LodgeBondWizardData d;
  try {
    // The connection and the candidates in one read.
    const auto open = openPastToday(h, jurisdiction::ResolveAccount(*h.DB, req.ctx));
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      d.Connected = hasValidBondConnection(h, q);
      d.Tenancies = readTenanciesNeedingBondLodge(q, open);
    });
  } catch (const std::exception& e) {
    logging::Error("UILodgeBondWizard: load", {{"err", e.what()}});
    return res.Redirect("/app/?flash=ERR:flash.bond_load_failed", 303);
  }
  d.BondAPIConfig = bondConfigured(h.cfg());
  // Without both of these CurrentStep keeps its default, and the candidates do not lead to a
  // redirect.
  if (d.BondAPIConfig && d.Connected) {
    d.CurrentStep = 2;
    if (d.Tenancies.empty()) d.AllDone = true;
    else if (d.Tenancies.size() == 1) return res.Redirect(lodgePage(d.Tenancies.front().TenancyID), 303);
  }
  // Only our own message keys are shown (the parameter comes from outside).
  if (std::string err = req.Query("flashErr"); err.starts_with("flash.")) d.FlashErr = html::T(req.ctx, err);
  render(res, req, [&](html::Html& b) { html::LodgeBondWizardPage(b, req.ctx, d); });
}

// Takes the choice from the wizard's list but looks the tenancy up afresh, since the list may be
// out of date when it is posted. These tests pick the right page; the binding one is the claim in
// UIBondLodgeSubmit.
void UILodgeBondWizardPick(Handler& h, http::Request& req, http::Response& res) {
  if (!jurisdiction::IsNZ(req.ctx)) return res.Error(kNotFound, 404);
  const std::string raw = req.FormValue("tenancy_id");
  if (!bondPathID(raw)) return res.Redirect("/lodge-bond?flashErr=flash.select_tenancy", 303);
  const std::string id = store::NormalizeID(raw);
  std::int64_t amount = 0;
  bool lodged = false;
  std::string status;
  try {
    bool found = false;
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      found = q.QueryRow(
                   "SELECT bond_amount_cents, bond_lodged, COALESCE(bond_submission_status, '') FROM tenancies "
                   "WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {id, q.OwnerID()})
                  .TryScan(amount, lodged, status);
    });
    // The query asks for id and owner together, so another owner's tenancy gets the same answer as
    // one that does not exist.
    if (!found) return res.Redirect("/lodge-bond?flashErr=flash.tenancy_not_found", 303);
  } catch (const std::exception& e) {
    logging::Warn("UILodgeBondWizardPick: lookup", {{"err", e.what()}});
    return res.Redirect("/lodge-bond?flashErr=flash.tenancy_not_found", 303);
  }
  if (amount <= 0) return res.Redirect("/lodge-bond?flashErr=flash.bond_amount_zero", 303);
  // A non-empty status is enough, so a tenancy still at 'submitting' is turned away too. The key
  // has no ERR: mark, so it is shown as a notice rather than an error.
  if (lodged || !status.empty()) return res.Redirect(tenancyPage(id) + "?flash=flash.bond_already_lodged", 303);
  // The property's jurisdiction is not looked at here; UIBondLodgePage does that when the browser
  // follows the redirect.
  res.Redirect(lodgePage(id), 303);
}

}  // namespace handler
