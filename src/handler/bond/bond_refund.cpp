// The direct refund, the refund claim and the tenant's answer.
#include "handler/bond/bond_refund.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "auth/stored_secrets.h"
#include "handler/bond/bond_connection.h"
#include "handler/crm.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/notifications.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "mailer/mailer.h"
#include "model/money.h"
#include "model/money_format.h"
#include "model/text.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/bond/bond.h"
#include "templates/helpers.h"

namespace handler {
namespace {

// The tenant's link of a claim proposed at a time (the column keeps only its hash).
std::string responseTokenFor(Handler& h, const std::string& claimID, runtime::TimePoint proposedAt) {
  // The claim ID and the proposal time both go into the derived token, so proposing the same claim
  // again at a later time gives a new link. The propose handler and the claim page must pass the
  // same time here, or the page cannot make the link that was sent.
  return auth::DerivedLinkToken(h.cfg().SecretKey, "bond-refund-link", claimID + "@" + store::FormatTime(proposedAt));
}

// The tenancy as the refund pages need it; nothing when it is not the owner's or not on a New
// Zealand property.
struct RefundTenancy {
  // The query turns a missing number into an empty string, so the handlers test for empty() rather
  // than for null. Without a bond number or a landlord number no refund is sent to the service.
  std::string BondNumber;
  std::int64_t BondCents = 0;
  std::string Address, TenantName, TenantEmail, LandlordName;
  std::string Bank, Branch, Account, Suffix;
  std::string LandlordNumber;
};

// The owner's tenancy, when its property is in New Zealand (refunds go through Tenancy Services);
// `elsewhere` is set for the owner's tenancy of a property in another jurisdiction.
std::optional<RefundTenancy> loadTenancy(store::Querier& q, std::string_view id, bool* elsewhere = nullptr) {
  // The joins repeat the owner on the tenancy, the property and the tenant, so a row that mixes
  // owners yields nothing. A tenancy that does not exist and one that belongs to somebody else
  // look the same to the caller.
  RefundTenancy t;
  std::string country, state;
  if (!q.QueryRow(
            "SELECT COALESCE(t.bond_reference, ''), t.bond_amount_cents, COALESCE(p.address_line1, '') || ', ' || "
            "COALESCE(p.city, ''), COALESCE(tn.full_name, ''), COALESCE(tn.email, ''), COALESCE(o.full_name, o.email), "
            "COALESCE(o.bank_number, ''), COALESCE(o.branch_number, ''), COALESCE(o.account_number, ''), "
            "COALESCE(o.account_suffix, ''), COALESCE(p.country, ''), COALESCE(p.state, ''), "
            "COALESCE((SELECT bc.landlord_number FROM bond_connections bc WHERE bc.owner_id = t.owner_id), '') "
            "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
            "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id JOIN owners o ON o.id = t.owner_id "
            "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
            {id, q.OwnerID()})
           .TryScan(t.BondNumber, t.BondCents, t.Address, t.TenantName, t.TenantEmail, t.LandlordName, t.Bank, t.Branch,
                    t.Account, t.Suffix, country, state, t.LandlordNumber))
    return std::nullopt;
  // The jurisdiction is decided after the row is read, so elsewhere is set only for a tenancy the
  // caller owns. A caller that passes no pointer sees such a property as not found.
  if (jurisdiction::ForProperty(country, state).Code != "NZ") {
    if (elsewhere) *elsewhere = true;
    return std::nullopt;
  }
  return t;
}

// A refund already lodged for the tenancy (or sent with its result unknown): its reference.
std::optional<std::string> lodgedRefund(store::Querier& q, std::string_view id) {
  // A claim still in "lodging" counts as lodged here. That is what stops a second refund while the
  // first is on its way, or when its result could not be recorded.
  std::string ref;
  if (!q.QueryRow("SELECT COALESCE(mbie_submission_id, '') FROM bond_refund_claims WHERE tenancy_id = $1::uuid AND "
                  "owner_id = $2::uuid AND status IN ('lodged', 'lodging') ORDER BY created_at DESC LIMIT 1",
                  {id, q.OwnerID()})
           .TryScan(ref))
    return std::nullopt;
  // An empty optional means no refund, so a refund without a stored submission ID needs some text
  // of its own: "-" stands for it and ends up in the message as "(ref: -)".
  return ref.empty() ? std::string("-") : ref;
}

// Shared by the direct refund and the claim handlers, so both roads refuse a second refund with
// the same words. The callers put "ERR:" in front themselves.
std::string alreadyLodged(const std::string& ref) {
  return "A refund of this bond was already lodged (ref: " + ref + ").";
}

// Checks the raw path value before normalizing it, so a malformed ID ends as a 404 in the handler
// and does not reach a ::uuid cast, where it would raise a database error. The name parameter
// serves routes with a second ID, such as "did".
std::optional<std::string> bondRefundRouteID(const http::Request& req, std::string_view name = "id") {
  const std::string raw = req.Param(name);
  if (!bondPathID(raw)) return std::nullopt;
  return store::NormalizeID(raw);
}

// An empty value passes whatever the bounds are, because the bank boxes are optional. With bounds
// 2 and 3, "00" and "001" pass, while "1" is too short and "0a" fails on the letter.
bool digits(std::string_view s, size_t min, size_t max) {
  if (s.empty()) return true;
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Also the return address handed to the sign-in when a claim is lodged without a valid token, so
// it has to stay a bare path to which claimBack can add its query.
std::string claimPage(std::string_view id) { return "/app/tenancies/" + std::string(id) + "/bond-claim"; }
void claimBack(http::Response& res, const http::Request& req, std::string_view id, std::string_view flash) {
  uiRedirect(res, req, claimPage(id) + "?flash=" + http::QueryEscape(flash));
}

// Status travels with the ID because openOrNewDraft may return a claim that is already proposed or
// agreed; the caller has to look at it before writing. An empty ID means that no claim was found.
struct OpenClaim {
  std::string ID, Status;
};

// The tenancy's claim that is not lodged (at most one), made as a draft when there is none; throws
// for a tenancy whose refund was already lodged.
struct RefundLodged : std::runtime_error {
  explicit RefundLodged(const std::string& ref) : std::runtime_error(ref) {}
};
// Needs a writing transaction, as it may insert. The check for a lodged refund comes first, so the
// throw happens before anything is written and the search below cannot pick up a claim in
// "lodging". What it returns may still be past editing.
OpenClaim openOrNewDraft(store::Querier& q, std::string_view id, std::int64_t bond) {
  if (auto ref = lodgedRefund(q, id)) throw RefundLodged(*ref);
  OpenClaim c;
  if (q.QueryRow("SELECT id::text, status FROM bond_refund_claims WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid "
                 "AND status <> 'lodged' ORDER BY created_at DESC LIMIT 1",
                 {id, q.OwnerID()})
          .TryScan(c.ID, c.Status))
    return c;
  // The bond as it stands now is copied into the claim. Proposing overwrites the copy with the
  // bond of that moment, and lodging later splits the copy, not the tenancy's current amount.
  c.ID = runtime::New();
  c.Status = "draft";
  q.Exec(
      "INSERT INTO bond_refund_claims (id, owner_id, tenancy_id, status, bond_total_cents) VALUES ($1::uuid, $2::uuid, "
      "$3::uuid, 'draft', $4)",
      {c.ID, q.OwnerID(), id, bond});
  return c;
}

// SUM over no rows is NULL in SQL, so COALESCE makes a claim without deductions total 0 instead of
// failing the scan into an integer.
std::int64_t deductionTotal(store::Querier& q, std::string_view claimID) {
  std::int64_t n = 0;
  q.QueryRow(
       "SELECT COALESCE(SUM(amount_cents), 0) FROM bond_refund_deductions WHERE claim_id = $1::uuid AND owner_id = $2::uuid",
       {claimID, q.OwnerID()})
      .Scan(n);
  return n;
}

// Ordered by creation time and then by ID, so lines with the same timestamp keep a stable order
// from one page load to the next. The tenant's page sorts the same way, which lets both sides read
// the same list.
std::vector<html::BondDeductionLine> deductions(store::Querier& q, std::string_view claimID) {
  std::vector<html::BondDeductionLine> out;
  auto rows = q.Query(
      "SELECT id::text, reason, amount_cents FROM bond_refund_deductions WHERE claim_id = $1::uuid "
      "AND owner_id = $2::uuid ORDER BY created_at, id",
      {claimID, q.OwnerID()});
  while (rows.Next()) {
    html::BondDeductionLine l;
    rows.Scan(l.ID, l.Reason, l.AmountCents);
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace

// ---- the direct refund ----

void UIBondRefundPage(Handler& h, http::Request& req, http::Response& res) {
  // Loads the tenancy and the state of its refunds in one read, then fills the form. A lodged
  // refund and an open claim are reported separately, because the submit handler refuses each for
  // a different reason.
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  html::BondRefundData d;
  d.TenancyID = *id;
  std::optional<RefundTenancy> t;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      t = loadTenancy(q, *id);
      if (!t) return;
      // The flag and the reference are set together; the reference may be "-" when none was
      // stored.
      if (auto ref = lodgedRefund(q, *id)) d.AlreadyRefunded = true, d.RefundReference = *ref;
      long long open = 0;
      // "lodging" is left out of this count because lodgedRefund has already reported it. Draft,
      // proposed, disputed and agreed claims remain, which are finished on the claim page.
      q.QueryRow(
           "SELECT COUNT(*) FROM bond_refund_claims WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND "
           "status NOT IN ('lodged', 'lodging')",
           {*id, q.OwnerID()})
          .Scan(open);
      d.OpenClaim = open > 0;
    });
  } catch (const std::exception& e) {
    logging::Error("bond refund page: load", {{"tenancy", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Tested outside the callback, since returning from the lambda only ends the database work and
  // does not answer the request.
  if (!t) return res.Error(kNotFound, 404);
  d.BondNumber = t->BondNumber;
  d.BondAmountCents = t->BondCents;
  d.LandlordNumber = t->LandlordNumber;
  d.TenantFullName = t->TenantName;
  d.TenantEmail = t->TenantEmail;
  d.PropertyAddress = t->Address;
  d.BankNumber = t->Bank, d.BranchNumber = t->Branch, d.AccountNumber = t->Account, d.AccountSuffix = t->Suffix;
  d.MBIEEnabled = bondConfigured(h.cfg());
  d.Flash = req.Query("flash");
  // An error in the query replaces an ordinary flash. It gets the same "ERR:" prefix that the
  // handlers put on their own failures.
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  render(res, req, [&](html::Html& b) { html::BondRefundPage(b, req.ctx, d); });
}

// Checks everything locally first, then gets a token, records a claim as "lodging", calls the
// service, and finally marks the claim lodged. The order matters: the record must exist before the
// call to block a second refund, and the token must be at hand before the record is made.
void UIBondRefundSubmit(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  const std::string owner = req.ctx.ownerID;
  const std::string page = "/app/tenancies/" + *id;
  // Failures go back to the tenancy page as a flash. The text is escaped because some messages
  // carry amounts, references or the service's own error.
  auto err = [&](std::string_view text) {
    uiRedirect(res, req, page + "?flash=" + http::QueryEscape("ERR:" + std::string(text)));
  };
  std::optional<RefundTenancy> t;
  std::optional<std::string> lodged;
  long long open = 0;
  try {
    // This read only serves to give a precise message early. It does not reserve anything; a claim
    // made after it is caught by the insert further down.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      t = loadTenancy(q, *id);
      if (!t) return;
      lodged = lodgedRefund(q, *id);
      q.QueryRow(
           "SELECT COUNT(*) FROM bond_refund_claims WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND "
           "status <> 'lodged'",
           {*id, q.OwnerID()})
          .Scan(open);
    });
  } catch (const std::exception& e) {
    logging::Error("bond refund: load", {{"tenancy", *id}, {"err", e.what()}});
    return err("Could not load bond data");
  }
  if (!t) return res.Error(kNotFound, 404);
  if (!bondConfigured(h.cfg())) return uiRedirect(res, req, page + "?flash=ERR:flash.bond_api_not_configured");
  if (t->BondNumber.empty()) return err("No bond reference on this tenancy. Lodge the bond first.");
  if (t->LandlordNumber.empty()) return err("Connect to Tenancy Services first (Settings page)");
  // Tested before the open count, because a claim in "lodging" satisfies both conditions and the
  // message with the reference says more.
  if (lodged) return err(alreadyLodged(*lodged));
  if (open > 0) return err("A refund claim is open for this tenancy: finish it on the bond refund claim page.");
  auto landlord = model::parseDollarsToCents(model::TrimSpace(req.FormValue("landlord_amount")));
  auto tenant = model::parseDollarsToCents(model::TrimSpace(req.FormValue("tenant_amount")));
  if (!landlord || !tenant) return err("Enter valid dollar amounts for landlord and tenant refund shares");
  if (*landlord < 0 || *tenant < 0) return err("Refund amounts cannot be negative");
  // One share may be zero, which gives the whole bond to the other side. Only both at zero is
  // refused here.
  if (*landlord == 0 && *tenant == 0) return err("Total refund must be greater than zero");
  // The shares must use up the bond exactly, compared in whole cents so that no rounding enters.
  // For a bond of 200000 cents, 50000 and 150000 pass; 50000 and 149999 are refused.
  if (*landlord + *tenant != t->BondCents)
    return err("The two shares must add up to the bond of " + html::centsToNZD(t->BondCents) + ".");
  // The owner's bank account, kept for the next refund; never sent (the service has it from the tenant's side).
  const std::string bank = model::TrimSpace(req.FormValue("bank_number")),
                    branch = model::TrimSpace(req.FormValue("branch_number")),
                    account = model::TrimSpace(req.FormValue("account_number")),
                    suffix = model::TrimSpace(req.FormValue("account_suffix"));
  // Each box is checked by itself. The check stands before the update and before any contact with
  // the service, so a mistyped account stops the refund with nothing saved.
  if (!digits(bank, 2, 2) || !digits(branch, 4, 4) || !digits(account, 7, 7) || !digits(suffix, 2, 3))
    return err("Bank account: enter 2, 4, 7 and 2-3 digits, or leave the four boxes empty.");
  try {
    // NULLIF turns an empty box into NULL, so leaving the boxes empty clears the account stored
    // earlier. A failure here is only logged, because the refund does not depend on these fields.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE owners SET bank_number = NULLIF($1, ''), branch_number = NULLIF($2, ''), account_number = NULLIF($3, ''), "
          "account_suffix = NULLIF($4, '') WHERE id = $5::uuid",
          {bank, branch, account, suffix, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Warn("bond refund: bank account not saved", {{"owner", owner}, {"err", e.what()}});
  }

  std::string token;
  // The token is fetched before the claim is inserted. If the owner has to sign in first, the
  // request ends here without leaving a "lodging" row, which would make the next attempt look like
  // a second refund.
  try {
    token = getValidBondToken(h, owner);
  } catch (const std::exception& e) {
    logging::Info("bond refund: no valid token, redirecting to RealMe", {{"owner", owner}, {"reason", e.what()}});
    return startBondOAuth(h, req, res, page);
  }
  // Recorded as a claim being lodged before the call: a second refund, by either road, is refused.
  const std::string claim = runtime::New();
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The insert has its own WithOwner call, apart from the service call, so no database
      // callback is held open while waiting for the network.
      q.Exec(
          "INSERT INTO bond_refund_claims (id, owner_id, tenancy_id, status, bond_total_cents, updated_at) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, 'lodging', $4, $5)",
          {claim, q.OwnerID(), *id, t->BondCents, h.clock().Now()});
      // Only the landlord's share is stored as a line; the tenant's share is what remains of the
      // bond. With a bond of 200000 and a landlord share of 50000, one line of 50000 leaves
      // 150000. A zero share gets no line.
      if (*landlord > 0)
        q.Exec(
            "INSERT INTO bond_refund_deductions (id, owner_id, claim_id, reason, amount_cents) VALUES ($1::uuid, "
            "$2::uuid, $3::uuid, 'Landlord share (direct refund)', $4)",
            {runtime::New(), q.OwnerID(), claim, *landlord});
    });
  } catch (const store::UniqueViolation&) {
    // Reached when another claim for the tenancy appeared after the read above. Nothing has been
    // sent yet, so the owner gets the same answer as if the read had seen it.
    return err("A refund claim is open for this tenancy: finish it on the bond refund claim page.");
  } catch (const std::exception& e) {
    logging::Error("bond refund: claim", {{"tenancy", *id}, {"err", e.what()}});
    return err("Could not start the refund. Please try again.");
  }
  bond::SubmissionResponse answer;
  try {
    // The split takes the landlord's amount first and the tenant's second. Swapping them would
    // still add up to the bond, so the earlier sum check would not notice.
    answer = bondClient(h, token)->Refund(
        {t->BondNumber, t->LandlordNumber, bond::RefundSplit{*landlord, *tenant}, std::nullopt});
  } catch (const std::exception& e) {
    logging::Error("bond refund: MBIE submission failed", {{"tenancy", *id}, {"err", e.what()}});
    try {
      // Takes back the record so that the owner can try again. The lines go before the claim they
      // refer to, and the status condition limits the second delete to a claim that is still
      // "lodging".
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec("DELETE FROM bond_refund_deductions WHERE claim_id = $1::uuid AND owner_id = $2::uuid",
               {claim, q.OwnerID()});
        q.Exec("DELETE FROM bond_refund_claims WHERE id = $1::uuid AND owner_id = $2::uuid AND status = 'lodging'",
               {claim, q.OwnerID()});
      });
    } catch (const std::exception& e2) {
      // If the release fails as well, the row stays "lodging" and lodgedRefund goes on refusing
      // new refunds for this tenancy. The owner is still told about the failed call below.
      logging::Error("bond refund: releasing the claim failed", {{"tenancy", *id}, {"err", e2.what()}});
    }
    return err("Refund failed: " + bondErrorForFlash(e.what()));
  }
  logging::Info("bond refund: submitted", {{"tenancy", *id}, {"submissionID", answer.SubmissionID}});
  // The service has accepted the refund by now, so a failure to record it must not be shown as a
  // failed refund. It is logged with the submission ID, and the row left in "lodging" still blocks
  // another one.
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE bond_refund_claims SET status = 'lodged', lodged_at = $1, updated_at = $1, mbie_submission_id = "
          "NULLIF($2, '') WHERE id = $3::uuid AND owner_id = $4::uuid",
          {h.clock().Now(), answer.SubmissionID, claim, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("bond refund: recording failed",
                   {{"tenancy", *id}, {"submissionID", answer.SubmissionID}, {"err", e.what()}});
  }
  logCommToCRM(h, owner, *id, "Bond refund submitted",
               "Bond " + t->BondNumber +
                   " refund submitted to Tenancy Services.\nLandlord share: " + model::FormatMoneyCents(*landlord) +
                   "\nTenant share: " + model::FormatMoneyCents(*tenant) + "\nSubmission ID: " + answer.SubmissionID);
  // The submission ID follows the message key after a "|". Both are escaped together, so the ID
  // cannot break the query string.
  uiRedirect(res, req, page + "?flash=" + http::QueryEscape("flash.bond_refund_submitted|" + answer.SubmissionID));
}

// ---- the refund claim ----

void UIBondClaimPage(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  html::BondClaimData d;
  d.TenancyID = *id;
  std::optional<RefundTenancy> t;
  // Keeps apart the two reasons for an empty tenancy: a property in another jurisdiction gets an
  // explanation, anything else a 404.
  bool elsewhere = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      t = loadTenancy(q, *id, &elsewhere);
      if (!t) return;
      std::string stored;
      std::optional<runtime::TimePoint> proposed;
      // An unlodged claim sorts as 0 and a lodged one as 1, so a claim still in progress is shown
      // even if a lodged one is newer. Within each group the latest comes first.
      if (q.QueryRow(
               "SELECT id::text, status, bond_total_cents, COALESCE(tenant_response_note, ''), "
               "COALESCE(response_token, ''), COALESCE(mbie_submission_id, ''), proposed_at FROM bond_refund_claims "
               "WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid "
               "ORDER BY CASE WHEN status = 'lodged' THEN 1 ELSE 0 END, created_at DESC LIMIT 1",
               {*id, q.OwnerID()})
              .TryScan(d.ClaimID, d.Status, d.SnapshotBondCents, d.TenantNote, stored, d.MBIESubmissionID, proposed)) {
        // The table keeps the link's hash; the link is made again from the proposal it was made for.
        if (!stored.empty() && proposed) {
          // The derived token is shown only if its hash equals the stored one. After a change of
          // SecretKey, for example, the two differ and the page shows no link instead of one the
          // tenant's page would not find.
          const std::string token = responseTokenFor(h, d.ClaimID, *proposed);
          if (auth::ShareTokenHash(token) == stored) d.ResponseToken = token;
        }
        d.Deductions = deductions(q, d.ClaimID);
      } else {
        // Without a claim there is no snapshot, so the page calculates from the tenancy's current
        // bond, the amount a new draft would start with.
        d.SnapshotBondCents = t->BondCents;
      }
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim page: load", {{"tenancy", *id}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Has to come before the test of t, which is empty in this case too; the other way round the
  // owner would get a bare 404.
  if (elsewhere) return res.Redirect("/app/tenancies/" + *id + "?flash=ERR:flash.bond_nz_only", 303);
  if (!t) return res.Error(kNotFound, 404);
  d.PropertyAddress = t->Address;
  d.TenantName = t->TenantName;
  d.TenantEmail = t->TenantEmail;
  d.BondTotalCents = t->BondCents;
  for (const auto& l : d.Deductions) d.TotalDeductionCents += l.AmountCents;
  // A stored total of zero falls back to the current bond. Otherwise the snapshot wins, so a later
  // change to the tenancy's bond does not alter the figures of an existing claim.
  const std::int64_t base = d.SnapshotBondCents != 0 ? d.SnapshotBondCents : d.BondTotalCents;
  d.TenantRefundCents = base - d.TotalDeductionCents;
  // Deductions may exceed the bond while the owner is editing. With a bond of 200000 and
  // deductions of 210000 the difference is -10000; the page shows a refund of 0 and sets the flag.
  if (d.TenantRefundCents < 0) d.TenantRefundCents = 0, d.OverDeducted = true;
  // The same two states that the add and delete handlers accept. They check again on their own, so
  // this only decides what the page offers.
  d.Editable = d.Status == "draft" || d.Status == "disputed";
  if (!d.ResponseToken.empty() && !h.cfg().PublicBase().empty())
    d.ResponseLink = h.cfg().PublicBase() + "/bond-refund/" + d.ResponseToken;
  // The same condition as canCall in UIBondClaimLodge; the two must agree, or the page would
  // announce a call that lodging does not make, or the reverse.
  d.ServiceCall = bondConfigured(h.cfg()) && !t->BondNumber.empty() && !t->LandlordNumber.empty();
  d.Flash = req.Query("flash");
  render(res, req, [&](html::Html& b) { html::BondClaimPage(b, req.ctx, d); });
}

// Adds one line to the tenancy's open claim and creates the draft if this is the first line. The
// finding of the claim, the insert and the new timestamp share one callback.
void UIBondClaimAddDeduction(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  const std::string reason = model::TrimSpace(req.FormValue("reason"));
  auto cents = model::parseDollarsToCents(model::TrimSpace(req.FormValue("amount")));
  bool found = true;
  std::string outcome = "flash.bondclaim_line_added";
  // The order of the tests matters: cents is dereferenced only after it is known to hold a value.
  // Zero and negative amounts are refused, so a line can only lower the tenant's refund.
  if (reason.empty() || !cents || *cents <= 0 || !input::Check{}.Text({"reason", "Reason", 200}, reason).ok())
    outcome = "ERR:flash.bondclaim_bad_line";
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The tenancy is looked up even for a bad line, so someone else's tenancy answers 404 and
      // not with a message about the form.
      auto t = loadTenancy(q, *id);
      if (!t) {
        found = false;
        return;
      }
      // outcome also serves as the control flag: it holds the success key until something goes
      // wrong. A change to that key has to be made here and in its initial value alike.
      if (outcome != "flash.bondclaim_line_added") return;
      try {
        auto c = openOrNewDraft(q, *id, t->BondCents);
        // A proposed or agreed claim keeps its lines, because the tenant's page reads them live
        // and lodging adds them up again. A new line would change the figures the tenant was asked
        // about.
        if (c.Status != "draft" && c.Status != "disputed") {
          outcome = "ERR:flash.bondclaim_locked";
          return;
        }
        q.Exec(
            "INSERT INTO bond_refund_deductions (id, owner_id, claim_id, reason, amount_cents, created_at) VALUES "
            "($1::uuid, $2::uuid, $3::uuid, $4, $5, $6)",
            {runtime::New(), q.OwnerID(), c.ID, reason, *cents, h.clock().Now()});
        q.Exec("UPDATE bond_refund_claims SET updated_at = $1 WHERE id = $2::uuid AND owner_id = $3::uuid",
               {h.clock().Now(), c.ID, q.OwnerID()});
      } catch (const RefundLodged& l) {
        // Caught inside the callback so that the reference reaches the message; in the outer
        // handler it would be treated as a database failure and lose it.
        outcome = "ERR:" + alreadyLodged(l.what());
      }
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim: add deduction", {{"tenancy", *id}, {"err", e.what()}});
    outcome = "ERR:flash.bondclaim_locked";
  }
  if (!found) return res.Error(kNotFound, 404);
  claimBack(res, req, *id, outcome);
}

// Removes one line, with the line, its claim and the tenancy in the path tied together, and only
// while the claim is a draft or disputed.
void UIBondClaimDeleteDeduction(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  auto did = bondRefundRouteID(req, "did");
  if (!id || !did) return res.Error(kNotFound, 404);
  // Success only when the line went: a line that is not on one of this tenancy's claims of the
  // caller is not found, a line of a claim past editing stays and says why.
  bool found = true;
  std::string outcome = "flash.bondclaim_line_removed";
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      if (!loadTenancy(q, *id)) {
        found = false;
        return;
      }
      std::string status;
      // The join leads from the line through its claim to the tenancy in the path. A line of
      // another tenancy is therefore not found, even when the same owner has both.
      if (!q.QueryRow(
                "SELECT c.status FROM bond_refund_deductions d JOIN bond_refund_claims c ON c.id = d.claim_id AND "
                "c.owner_id = d.owner_id WHERE d.id = $1::uuid AND d.owner_id = $2::uuid AND c.tenancy_id = $3::uuid",
                {*did, q.OwnerID(), *id})
               .TryScan(status)) {
        found = false;
        return;
      }
      if (status != "draft" && status != "disputed") {
        outcome = "ERR:flash.bondclaim_locked";
        return;
      }
      // The count tells whether this request removed the line. If another request took it after
      // the status was read, the count is 0 and no success is reported. Only a real removal moves
      // the claim's timestamp.
      if (q.Exec("DELETE FROM bond_refund_deductions WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {*did, q.OwnerID()}) != 1)
        outcome = "ERR:flash.bondclaim_update_failed";
      else
        q.Exec(
            "UPDATE bond_refund_claims SET updated_at = $1 WHERE owner_id = $2::uuid AND tenancy_id = $3::uuid AND "
            "status IN ('draft', 'disputed')",
            {h.clock().Now(), q.OwnerID(), *id});
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim: remove deduction", {{"tenancy", *id}, {"err", e.what()}});
    outcome = "ERR:flash.bondclaim_update_failed";
  }
  if (!found) return res.Error(kNotFound, 404);
  claimBack(res, req, *id, outcome);
}

// Reopens a disputed claim with its deduction lines unchanged, so the owner can correct them and
// propose again.
void UIBondClaimRevise(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  // Only a claim the tenant disputed goes back to a draft; anything else changes nothing and says so.
  bool found = true;
  std::string outcome = "flash.bondclaim_reopened";
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      if (!loadTenancy(q, *id)) {
        found = false;
        return;
      }
      // The status condition sits in the UPDATE itself, so test and change are one step and a zero
      // count means the claim was not disputed. Clearing the token hash makes the tenant's old
      // link stop matching.
      if (q.Exec(
              "UPDATE bond_refund_claims SET status = 'draft', response_token = NULL, response_token_expires = NULL, "
              "updated_at = $1 WHERE tenancy_id = $2::uuid AND owner_id = $3::uuid AND status = 'disputed'",
              {h.clock().Now(), *id, q.OwnerID()}) == 0)
        outcome = "ERR:flash.bondclaim_not_disputed";
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim: revise", {{"tenancy", *id}, {"err", e.what()}});
    outcome = "ERR:flash.bondclaim_update_failed";
  }
  if (!found) return res.Error(kNotFound, 404);
  claimBack(res, req, *id, outcome);
}

// Freezes the claim as a proposal, notes it in the CRM and mails the tenant a link. The proposal
// is stored before any mail is tried, so a mail problem does not undo it.
void UIBondClaimPropose(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  const std::string owner = req.ctx.ownerID;
  std::string token;
  std::optional<RefundTenancy> t;
  std::int64_t ded = 0;
  std::string outcome;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      t = loadTenancy(q, *id);
      if (!t) return;
      OpenClaim c;
      try {
        // Creates a draft if none exists, so an owner can propose a full refund without having
        // entered any deduction.
        c = openOrNewDraft(q, *id, t->BondCents);
      } catch (const RefundLodged& l) {
        outcome = "ERR:" + alreadyLodged(l.what());
        return;
      }
      if (c.Status != "draft" && c.Status != "disputed") {
        outcome = "ERR:flash.bondclaim_propose_failed";
        return;
      }
      ded = deductionTotal(q, c.ID);
      // Microseconds, as the column keeps them, so the page can make the same link again.
      const auto now = std::chrono::floor<std::chrono::microseconds>(h.clock().Now());
      token = responseTokenFor(h, c.ID, now);
      // Only the hash is stored; the plain token leaves through the link alone. The link runs for
      // 30 days from now. The old note and answer time are cleared, so a renewed proposal does not
      // carry the reply to an earlier one.
      q.Exec(
          "UPDATE bond_refund_claims SET status = 'proposed', bond_total_cents = $1, response_token = $2, "
          "response_token_expires = $3, tenant_response_note = NULL, proposed_at = $4, responded_at = NULL, "
          "updated_at = $4 WHERE id = $5::uuid AND owner_id = $6::uuid AND status IN ('draft', 'disputed')",
          {t->BondCents, auth::ShareTokenHash(token), now + std::chrono::hours{24 * 30}, now, c.ID, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim: propose", {{"tenancy", *id}, {"err", e.what()}});
    return claimBack(res, req, *id, "ERR:flash.bondclaim_propose_failed");
  }
  if (!t) return res.Error(kNotFound, 404);
  if (!outcome.empty()) return claimBack(res, req, *id, outcome);
  // Limited at zero as on the claim page: a bond of 200000 with deductions of 210000 is noted as a
  // refund of 0, not as a negative amount.
  const std::int64_t refund = t->BondCents - ded > 0 ? t->BondCents - ded : 0;
  logCommToCRM(h, owner, *id, html::T(req.ctx, "flash.bondclaim_crm_proposed"),
               "Bond refund proposed. Bond " + model::FormatMoneyCents(t->BondCents) + ", deductions " +
                   model::FormatMoneyCents(ded) + ", tenant refund " + model::FormatMoneyCents(refund) + ".");
  // Without an address the proposal still stands, and the claim page can show the link for the
  // owner to pass on.
  if (t->TenantEmail.empty()) return claimBack(res, req, *id, "flash.bondclaim_proposed");
  auto sender = mailSender(h, "bond_refund");
  const std::string base = h.cfg().PublicBase();
  // The proposal is already in the database at this point, so the message says it was saved and
  // that only the e-mail is missing.
  if (!sender || base.empty()) return claimBack(res, req, *id, "ERR:Proposal saved, but not e-mailed.");
  const std::string link = base + "/bond-refund/" + token;
  // The mail gets a context of its own with English set, so the landlord's interface language does
  // not decide the language of the tenant's mail.
  http::RequestContext mailCtx;
  mailCtx.locale = "en";
  const std::string html =
      html::BondRefundProposalEmail(mailCtx, t->TenantName, t->LandlordName, t->Address, t->BondCents, ded, link);
  const std::string subject = html::T(mailCtx, "bondrt.email.subject");
  // Everything the task uses is captured by value, because it may still run after this handler has
  // returned and its locals are gone. A failed delivery can then only be logged; the owner's
  // redirect does not wait for it.
  runtime::Go("bond: refund proposal mail", [sender, to = t->TenantEmail, subject, html] {
    try {
      sender->SendHTML(to, subject, html, stripHTMLForText(html));
    } catch (const std::exception& e) {
      logging::Warn("sendBondRefundProposalEmail: failed", {{"to", to}, {"err", e.what()}});
    }
  });
  claimBack(res, req, *id, "flash.bondclaim_proposed");
}

// Finishes an agreed claim, either by sending it to the service or by only recording it. Sending
// passes through "lodging", the state that marks a claim whose call has begun.
void UIBondClaimLodge(Handler& h, http::Request& req, http::Response& res) {
  auto id = bondRefundRouteID(req);
  if (!id) return res.Error(kNotFound, 404);
  const std::string owner = req.ctx.ownerID;
  std::optional<RefundTenancy> t;
  std::optional<std::string> lodged;
  OpenClaim c;
  std::int64_t recorded = 0, ded = 0;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      t = loadTenancy(q, *id);
      if (!t) return;
      lodged = lodgedRefund(q, *id);
      // "lodging" is included so that a claim whose result was not recorded can still be closed by
      // hand. If neither state is found, c.ID stays empty and the check below refuses the request.
      if (q.QueryRow(
               "SELECT id::text, status, bond_total_cents FROM bond_refund_claims WHERE tenancy_id = $1::uuid AND "
               "owner_id = $2::uuid AND status IN ('agreed', 'lodging') ORDER BY created_at DESC LIMIT 1",
               {*id, q.OwnerID()})
              .TryScan(c.ID, c.Status, recorded))
        ded = deductionTotal(q, c.ID);
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim: lodge read", {{"tenancy", *id}, {"err", e.what()}});
    return claimBack(res, req, *id, "ERR:flash.bondclaim_not_agreed");
  }
  if (!t) return res.Error(kNotFound, 404);
  const bool recordOnly = req.FormValue("record_only") == "1";
  // A claim in "lodging" may already have reached the service, so it can be recorded but not sent
  // again. An agreed claim may go either way.
  if (c.ID.empty() || (c.Status == "lodging" && !recordOnly)) {
    if (lodged && c.ID.empty()) return claimBack(res, req, *id, "ERR:" + alreadyLodged(*lodged));
    return claimBack(res, req, *id, "ERR:flash.bondclaim_not_agreed");
  }
  // Both shares come from the total stored with the proposal, the one the tenant agreed to. With
  // 200000 recorded and 35000 deducted the tenant gets 165000 and the landlord 35000.
  const std::int64_t tenantCents = recorded - ded > 0 ? recorded - ded : 0;
  // The landlord's share is capped at the recorded bond. With deductions of 210000 on 200000 the
  // landlord gets 200000 and the tenant 0, so the two still add up to the bond.
  const std::int64_t landlordCents = ded < recorded ? ded : recorded;
  const bool canCall = bondConfigured(h.cfg()) && !t->BondNumber.empty() && !t->LandlordNumber.empty();
  // Used for both roads; an empty submission is stored as NULL. A database error is passed on to
  // the caller before the CRM entry is written, and each caller treats it differently: as a
  // failure when only recording, as a log entry after a successful call.
  auto markLodged = [&](const std::string& submission) {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "UPDATE bond_refund_claims SET status = 'lodged', lodged_at = $1, updated_at = $1, mbie_submission_id = "
          "NULLIF($2, '') WHERE id = $3::uuid AND owner_id = $4::uuid AND status IN ('agreed', 'lodging')",
          {h.clock().Now(), submission, c.ID, q.OwnerID()});
    });
    logCommToCRM(h, owner, *id, html::T(req.ctx, "flash.bondclaim_crm_lodged"),
                 "Bond refund lodged. Landlord " + model::FormatMoneyCents(landlordCents) + ", tenant " +
                     model::FormatMoneyCents(tenantCents) + ". Submission: " + submission);
  };
  // Recording is also the fallback when the service cannot be called, whether for missing
  // configuration, bond number or landlord number. The message tells the owner that nothing was
  // sent.
  if (!canCall || recordOnly) {
    try {
      markLodged("");
    } catch (const std::exception& e) {
      logging::Error("bond claim: record lodged", {{"tenancy", *id}, {"err", e.what()}});
      return claimBack(res, req, *id, "ERR:flash.bondclaim_lodge_failed");
    }
    return claimBack(res, req, *id, "Recorded here; nothing was sent to Tenancy Services.");
  }
  std::string token;
  // Fetched while the claim is still "agreed". If the owner is sent to sign in, the claim keeps
  // that state and can be lodged on return.
  try {
    token = getValidBondToken(h, owner);
  } catch (const std::exception& e) {
    logging::Info("bond claim lodge: no valid token, redirecting to RealMe", {{"owner", owner}, {"reason", e.what()}});
    return startBondOAuth(h, req, res, claimPage(*id));
  }
  std::int64_t claimed = 0;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // Moves the claim on only if it is still "agreed". Of two requests at the same moment one
      // changes a row and gets 1, the other gets 0 and stops, so only one makes the call.
      claimed = q.Exec(
          "UPDATE bond_refund_claims SET status = 'lodging', updated_at = $1 WHERE id = $2::uuid AND "
          "owner_id = $3::uuid AND status = 'agreed'",
          {h.clock().Now(), c.ID, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("bond claim lodge: claim", {{"tenancy", *id}, {"err", e.what()}});
  }
  // Also covers the exception above, which leaves claimed at 0: without a recorded "lodging" state
  // the service is not called.
  if (claimed != 1) return claimBack(res, req, *id, "ERR:flash.bondclaim_not_agreed");
  bond::SubmissionResponse answer;
  try {
    answer = bondClient(h, token)->Refund(
        {t->BondNumber, t->LandlordNumber, bond::RefundSplit{landlordCents, tenantCents}, std::nullopt});
  } catch (const std::exception& e) {
    logging::Error("bond claim lodge: MBIE failed", {{"tenancy", *id}, {"err", e.what()}});
    try {
      // Puts the claim back to "agreed" so that lodging can be tried again. Unlike the direct
      // refund, nothing is deleted, because the lines and the tenant's consent existed before this
      // attempt.
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec(
            "UPDATE bond_refund_claims SET status = 'agreed' WHERE id = $1::uuid AND owner_id = $2::uuid AND status = 'lodging'",
            {c.ID, q.OwnerID()});
      });
    } catch (const std::exception& e2) {
      logging::Error("bond claim lodge: releasing the claim failed", {{"tenancy", *id}, {"err", e2.what()}});
    }
    return claimBack(res, req, *id, "ERR:flash.bondclaim_lodge_failed");
  }
  try {
    markLodged(answer.SubmissionID);
  } catch (const std::exception& e) {
    // The service has the refund; the claim stays "lodging" (result unknown) and is not sent again.
    logging::Error("bond claim lodge: recording failed",
                   {{"tenancy", *id}, {"submissionID", answer.SubmissionID}, {"err", e.what()}});
  }
  claimBack(res, req, *id, "flash.bondclaim_lodged");
}

// ---- the tenant's answer ----

void UIBondRefundTenantPage(Handler& h, http::Request& req, http::Response& res) {
  html::BondRefundTenantData d;
  d.Token = req.Param("token");
  bool found = false;
  try {
    // The tenant has no owner context, so the lookup runs as admin and the token is the only key.
    // The query compares its hash and requires an expiry in the future. It does not ask for a
    // status, so the link still opens after the tenant has answered.
    h.DB->WithAdmin([&](store::Querier& q) {
      std::string claim, owner;
      found = q.QueryRow(
                   "SELECT c.id::text, c.owner_id::text, c.status, c.bond_total_cents, COALESCE(p.address_line1, '') "
                   "|| ', ' || COALESCE(p.city, ''), COALESCE(o.full_name, o.email) FROM bond_refund_claims c "
                   "JOIN tenancies t ON t.id = c.tenancy_id AND t.owner_id = c.owner_id "
                   "JOIN properties p ON p.id = t.property_id AND p.owner_id = c.owner_id "
                   "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = c.owner_id "
                   "JOIN owners o ON o.id = c.owner_id "
                   "WHERE c.response_token = $1 AND c.response_token_expires > $2",
                   {auth::ShareTokenHash(d.Token), h.clock().Now()})
                  .TryScan(claim, owner, d.Status, d.BondTotalCents, d.PropertyAddress, d.LandlordName);
      if (!found) return;
      // The owner comes from the claim row just found, not from q.OwnerID() as in the landlord's
      // handlers, and keeps the lines within that owner's data.
      auto rows = q.Query(
          "SELECT reason, amount_cents FROM bond_refund_deductions WHERE claim_id = $1::uuid AND "
          "owner_id = $2::uuid ORDER BY created_at, id",
          {claim, owner});
      while (rows.Next()) {
        html::BondDeductionLine l;
        rows.Scan(l.Reason, l.AmountCents);
        d.TotalDeductionCents += l.AmountCents;
        d.Deductions.push_back(std::move(l));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("bond refund tenant page: load", {{"err", e.what()}});
    // A database error ends in the same 404 as an unknown or expired link; the difference is
    // visible only in the log.
    found = false;
  }
  if (!found) return res.Error(kNotFound, 404);
  // Works from the total stored in the claim, so the tenant sees the amount that lodging will use,
  // again not below zero.
  d.TenantRefundCents = d.BondTotalCents - d.TotalDeductionCents > 0 ? d.BondTotalCents - d.TotalDeductionCents : 0;
  d.Error = req.Query("error");
  render(res, req, [&](html::Html& b) { html::BondRefundTenantPage(b, req.ctx, d); });
}

// Stores the tenant's answer first and informs the landlord afterwards. The link's token decides
// which claim is meant; the form contributes only the action and a note.
void UIBondRefundTenantRespond(Handler& h, http::Request& req, http::Response& res) {
  const std::string token = req.Param("token");
  const std::string action = req.FormValue("action");
  // Only the two known actions go on, and the status written to the database is chosen from fixed
  // words below, not taken from the form.
  if (action != "agree" && action != "dispute")
    return res.Redirect("/bond-refund/" + http::PathEscape(token) + "?error=1", 303);
  const std::string status = action == "agree" ? "agreed" : "disputed";
  const std::string note = model::TrimSpace(req.FormValue("note"));
  if (!input::Check{}.Text({"note", "Note", input::kNotesChars}, note).ok())
    return res.Redirect("/bond-refund/" + http::PathEscape(token) + "?error=1", 303);
  std::string owner, tenancy;
  bool found = false;
  try {
    h.DB->WithAdmin([&](store::Querier& q) {
      const auto now = h.clock().Now();
      // Checks and writes in one statement: the hash must match, the link must not have expired
      // and the claim must still be "proposed". A second answer therefore changes nothing and gets
      // a 404. RETURNING supplies the owner and tenancy needed for the notices.
      found =
          q.QueryRow(
               "UPDATE bond_refund_claims SET status = $1, tenant_response_note = NULLIF($2, ''), responded_at = $3, "
               "updated_at = $3 WHERE response_token = $4 AND response_token_expires > $3 AND status = 'proposed' "
               "RETURNING owner_id::text, tenancy_id::text",
               {status, note, now, auth::ShareTokenHash(token)})
              .TryScan(owner, tenancy);
    });
  } catch (const std::exception& e) {
    logging::Error("bond refund tenant answer: update", {{"err", e.what()}});
    found = false;
  }
  if (!found || token.empty()) return res.Error(kNotFound, 404);
  const std::string title =
      html::T(req.ctx, status == "agreed" ? "flash.bondclaim_crm_agreed" : "flash.bondclaim_crm_disputed");
  std::string body = "Tenant " + status + " the proposed bond refund.";
  if (!note.empty()) body += "\nTenant note: " + note;
  logCommToCRM(h, owner, tenancy, title, body);
  // The answer is already stored, so a failed notification is only logged and the tenant still
  // sees the confirmation.
  try {
    CreateNotification(h, owner, "tenancy", title, body, "/app/tenancies/" + tenancy + "/bond-claim");
  } catch (const std::exception& e) {
    logging::Error("bond refund tenant answer: notification", {{"owner", owner}, {"err", e.what()}});
  }
  // The confirmation carries just the token, the new status and Done; the amounts are not loaded
  // again and stay at their defaults.
  html::BondRefundTenantData d;
  d.Token = token;
  d.Status = status;
  d.Done = true;
  render(res, req, [&](html::Html& b) { html::BondRefundTenantPage(b, req.ctx, d); });
}

}  // namespace handler
