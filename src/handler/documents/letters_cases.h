// The letter kit's delivery road and the library's actions on a store of either database:
// letters_test.cpp runs these on SQLite, letters_pg_test.cpp on PostgreSQL with row-level security.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cloudlink/link.h"
#include "handler/documents/letter_email.h"
#include "handler/documents/letters.h"
#include "handler/documents/library_actions.h"
#include "handler/documents/signatures_cases.h"
#include "handler/tenancies/tenancy_tx.h"
#include "http/server.h"
#include "http/url.h"
#include "mailer/mailer.h"
#include "pdf/letter.h"
#include "pdf/pdf_inspect_testing.h"
#include "pdf/qpdf.h"

namespace lettertest {

using sigtest::has;

// The mail transport in memory: every mail whole, or a refusal of each while told to.
struct RecMail final : mailer::Sender {
  // Owns its strings because the transport's arguments are views: sendLetterEmail hands over a
  // body and a logo that are gone once it returns, while the cases read the mail afterwards.
  struct Mail {
    std::string to, cc, replyTo, subject, html, text, logo;
    std::vector<mailer::Attachment> files;
  };
  // Held while a mail is refused or recorded. The cases read mails without it, after the request
  // that sent the mail has returned.
  std::mutex mu;
  std::vector<Mail> mails;
  // The thrown text, "rec: refused", reaches letterNotEmailedFlash as the failure. It differs from
  // kNoMailSender, so the flash is the refused one and not the one about a missing mail server.
  bool refuse = false;
  // A letter must go out with its PDF attached, so the sends without attachments throw. A letter
  // sent by one of them then fails its case instead of being recorded without its file.
  void SendHTML(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view) override {
    throw mailer::SendError("rec: unexpected");
  }
  void SendHTMLWithLogo(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                        std::string_view) override {
    throw mailer::SendError("rec: unexpected");
  }
  // The parameters are copied in the order of Mail's fields, so a change to either order must be
  // made in both. The last, unnamed one is dropped; sendLetterEmail passes no value for it.
  void SendHTMLWithLogoAndAttachments(std::string_view to, std::string_view cc, std::string_view replyTo,
                                      std::string_view s, std::string_view h, std::string_view t, std::string_view logo,
                                      const std::vector<mailer::Attachment>& files, std::string_view) override {
    std::lock_guard<std::mutex> lock(mu);
    // Checked before the mail is recorded, so a refused mail leaves the list as it was.
    if (refuse) throw mailer::SendError("rec: refused");
    mails.push_back({std::string(to), std::string(cc), std::string(replyTo), std::string(s), std::string(h),
                     std::string(t), std::string(logo), files});
  }
  void SendHTMLWithReplyTo(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                           std::string_view) override {
    throw mailer::SendError("rec: unexpected");
  }
  void SendWithCC(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view) override {
    throw mailer::SendError("rec: unexpected");
  }
};

// Builds a form body in the order given: {{"doc_ids", "a,b"}, {"filename", "Lease"}} becomes
// "doc_ids=a%2Cb&filename=Lease". Values are escaped but names go in raw, so a name must hold no
// "&", "=" or space.
inline std::string form(std::initializer_list<std::pair<std::string, std::string>> kv) {
  std::string out;
  for (const auto& [k, v] : kv) out += (out.empty() ? "" : "&") + k + "=" + http::QueryEscape(v);
  return out;
}

// Adds a recorded mail transport and one ready tenancy of owner A to the signature harness.
// Several cases count from nothing (emailLetterCases expects exactly one mail, refusalCases an
// empty documents table), so give those a harness that no other case has used.
struct Harness : sigtest::Harness {
  std::shared_ptr<RecMail> mail = std::make_shared<RecMail>();
  std::string tenancy;
  Harness(store::Store& d, std::string a, std::string b) : sigtest::Harness(d, std::move(a), std::move(b)) {
    // letterSender takes the relay only while the configuration has no SMTP host; with one set,
    // letters would go to a real mail server and mails would stay empty.
    h.MailRelay = mail;
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("UPDATE owners SET full_name = 'Olive Owner', email_alias = 'kp7' WHERE id = $1::uuid", {A});
    });
    tenancy = makeTenancy(A, "12 Main St", "jane@x.nz");
  }

  // Makes a live weekly tenancy and returns its id. The property and tenant are inserted first
  // because the tenancy refers to both; the tenancy itself goes through createTenancyTx in the
  // owner's own scope, as that owner would make it. The tenant is named Jane Doe and the city is
  // Wellington, which the expected flashes and file names rely on.
  std::string makeTenancy(const std::string& owner, const std::string& address, const std::string& email) {
    std::string prop = runtime::New(), tenant = runtime::New(), id;
    db.WithAdmin([&](store::Querier& q) {
      q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Wellington')",
             {prop, owner, address});
      // An empty address is stored as NULL, not as an empty text; refusalCases uses this for a
      // tenant with no e-mail on file.
      q.Exec("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1::uuid, $2::uuid, 'Jane Doe', $3)",
             {tenant, owner, email.empty() ? store::Arg(nullptr) : store::Arg(email)});
    });
    db.WithOwner(owner, [&](store::Querier& q) {
      handler::TenancyParams p;
      p.PropertyID = prop;
      p.TenantID = tenant;
      p.StartDate = "2025-03-10";
      p.TenancyType = "periodic";
      p.PaymentFrequency = "weekly";
      p.WeeklyRentCents = 55000;
      id = handler::createTenancyTx(q, p, handler::Activation::Live, clock);
    });
    return id;
  }

  // Calls the handler directly, so the tenancy's id is passed on its own as well as inside the
  // path.
  http::Response email(const std::string& owner, const std::string& id, const std::string& body) {
    return call(handler::EmailLetter, owner, "POST", "/app/tenancies/" + id + "/email-letter", id, body);
  }
  // A breach notice with the fields that refusalCases leaves out or spoils one at a time. The rent
  // is whole cents, as "550.00" would be refused.
  static std::string breach() {
    return form({{"letter_type", "breach_notice"},
                 {"breach_type", "damage"},
                 {"breach_details", "The fence is down."},
                 {"remedy_action", "Repair the fence."},
                 {"landlord_name", "Olive Owner"},
                 {"weekly_rent_cents", "55000"}});
  }
  // Reads the object under the key its row names, so the row and the store are checked together.
  // The count comes first because indexing a map with an absent key would insert an empty object;
  // "<missing>" then makes a comparison fail with a readable value.
  std::string stored(const std::string& doc) {
    std::string key = one("SELECT s3_key FROM documents WHERE id = $1::uuid", {doc});
    return docs.objects.count(key) ? docs.objects[key] : "<missing>";
  }
};

// Decodes a flash for comparison. Text that can't be decoded becomes "<bad>", which matches no
// expected flash.
inline std::string unq(const std::string& s) { return http::Unescape(s, true).value_or("<bad>"); }

// Takes the flash from a plain redirect or, failing that, from the header htmx follows. It returns
// everything after "flash=", still escaped: "/app/documents?flash=flash.docs_merged" gives
// "flash.docs_merged". With no flash it is empty, so the parameter has to be the last one in the
// address.
inline std::string flashOf(const http::Response& r) {
  std::string loc = r.headers.Get("Location");
  if (loc.empty()) loc = r.headers.Get("HX-Redirect");
  auto q = loc.find("flash=");
  return q == std::string::npos ? "" : loc.substr(q + 6);
}

// pdfsig lists the filed letter's one signature, valid over the whole file; the upload check finds
// it intact and made with this site's key, and broken once a byte of the file changes.
inline void expectOneEmbeddedSignature(Harness& f, const pdftest::Inspected& text, const std::string& bytes) {
  EXPECT_EQ(text.check, 0) << "qpdf --check";
  EXPECT_NE(text.sig.find("Signature #1"), std::string::npos) << text.sig;
  // withEmbeddedSignature must run once per letter; a second signature would mean that an already
  // signed file was signed again.
  EXPECT_EQ(text.sig.find("Signature #2"), std::string::npos) << text.sig;
  EXPECT_NE(text.sig.find("Signature Validation: Signature is Valid."), std::string::npos) << text.sig;
  // A signature can be valid over part of a file and leave later bytes uncovered; this line of
  // pdfsig's output rules that out.
  EXPECT_NE(text.sig.find("Total document signed"), std::string::npos) << text.sig;
  auto up = f.upload(bytes, "notice.pdf");
  ASSERT_EQ(up.status, 200);
  EXPECT_TRUE(has(up, "Intact: the file is byte for byte as it was signed.")) << up.body;
  // The page escapes the apostrophe, so the expected text holds the entity.
  EXPECT_TRUE(has(up, "Made with this site&#39;s document signing key.")) << up.body;
  EXPECT_TRUE(has(up, "Signed by Olive Owner"));
  std::string changed = bytes;
  // Flipping the lowest bit always changes the byte and keeps the file's length, so the
  // structure's offsets still match and the digest is what fails. In a file of 30000 bytes it is
  // the byte at index 10000.
  changed[bytes.size() / 3] ^= 1;
  auto bad = f.upload(changed, "notice.pdf");
  EXPECT_FALSE(has(bad, "Intact:"));
  EXPECT_TRUE(has(bad, "Broken: the file was changed after it was signed.")) << bad.body;
}

// The breach notice mailed in the cloud: filed shared, signed as the landlord, one mail in copy to
// the owner with replies to the owner's alias, the PDF attached as stored.
inline void emailLetterCases(Harness& f) {
  auto res = f.email(f.A, f.tenancy, Harness::breach());
  // Stops here on failure, since what follows needs the filed document and the recorded mail.
  ASSERT_EQ(res.status, 303) << res.body;
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + f.tenancy + "?flash=Letter+emailed+to+Jane+Doe");
  const std::string doc = f.one("SELECT id::text FROM documents WHERE tenancy_id = $1::uuid", {f.tenancy});
  // The id is used in the queries and the verification address below, so a missing row is caught
  // here first.
  ASSERT_TRUE(runtime::Valid(doc)) << doc;
  EXPECT_EQ(f.one("SELECT filename FROM documents WHERE id = $1::uuid", {doc}),
            "Notice to Remedy - 12 Main St, Wellington.pdf");
  EXPECT_EQ(
      f.one("SELECT doc_type || '/' || description || '/' || shared_with_tenant FROM documents WHERE id = $1::uuid",
            {doc}),
      "correspondence/Notice to Remedy/1");
  // The stored object is the reference for the rest of this case: its row's hash, the notarised
  // hash and the attachment must all agree with these bytes.
  const std::string bytes = f.stored(doc);
  EXPECT_EQ(f.one("SELECT sha256 FROM documents WHERE id = $1::uuid", {doc}), handler::sha256Hex(bytes));
  // The key ends in the document's id, so mailing the same kind of letter again for the same
  // tenancy gets another key, and the insert's ON CONFLICT clause does not drop its row.
  EXPECT_EQ(f.one("SELECT message_key FROM sent_emails WHERE owner_id = $1::uuid", {f.A}),
            "letter:breach_notice:" + f.tenancy + ":" + doc);
  // Asked with no owner: the verification page has to open for whoever scans the letter's QR code.
  auto verify = f.call(handler::VerifyDocument, "", "GET", "/verify/doc/" + doc, doc);
  ASSERT_EQ(verify.status, 200);
  EXPECT_TRUE(has(verify, "1 Valid Signature")) << verify.body;
  EXPECT_TRUE(has(verify, "Landlord"));
  auto text = pdftest::inspect(bytes);
  EXPECT_NE(text.text.find("[Signed electronically]"), std::string::npos);
  EXPECT_NE(text.text.find("https://tallowbrook.test/verify/doc/" + doc), std::string::npos) << text.text;
  expectOneEmbeddedSignature(f, text, bytes);
  // The notarised hash is that of the signed file as filed and mailed.
  EXPECT_EQ(f.one("SELECT document_hash FROM document_signatures WHERE document_id = $1::uuid", {doc}),
            handler::sha256Hex(bytes));
  ASSERT_EQ(f.mail->mails.size(), 1u);
  const auto& m = f.mail->mails[0];
  EXPECT_EQ(m.to, "jane@x.nz");
  EXPECT_EQ(m.cc, "a@example.com");
  EXPECT_EQ(m.replyTo, "ll+kp7@tallowbrook.test");
  EXPECT_EQ(m.subject, "Notice to Remedy - 12 Main St, Wellington");
  ASSERT_EQ(m.files.size(), 1u);
  // The tenant must get the very bytes that were notarised, or a check of the attachment would not
  // match the filed letter.
  EXPECT_EQ(m.files[0].Data, bytes);
  EXPECT_EQ(m.files[0].ContentType, "application/pdf");
  EXPECT_NE(m.html.find("cid:logo"), std::string::npos);
  EXPECT_FALSE(m.logo.empty()) << "the logo goes inline";
  // This sentence depends on the mail's Filed flag, so it shows that the result of filing reached
  // the HTML body.
  EXPECT_NE(m.html.find("saved to your tenancy documents"), std::string::npos);
  EXPECT_NE(m.text.find("This letter is also available in your tenancy documents."), std::string::npos);
  EXPECT_EQ(f.one("SELECT action FROM activity_log WHERE tenancy_id = $1::uuid AND action = 'letter.email'",
                  {f.tenancy}),
            "letter.email");
}

// Refusals before anything is stored, and the mail the transport would not take.
inline void refusalCases(Harness& f) {
  struct C {
    std::string name, body, flash;
  };
  // An unreadable amount and a missing one are told apart: "550.00", "-5" and a number that is too
  // large give invalid_form, while an absent arrears amount gets its own message. An offer counts
  // when its value is "true"; "1" leaves the notice with no option offered.
  for (const C& c :
       {C{"no remedy", form({{"letter_type", "breach_notice"}, {"breach_details", "x"}}),
          "ERR:Remedy+action+is+required"},
        C{"type case", form({{"letter_type", "Breach_notice"}}), "ERR:flash.unknown_letter_type"},
        C{"cents text",
          form({{"letter_type", "breach_notice"},
                {"breach_details", "x"},
                {"remedy_action", "y"},
                {"weekly_rent_cents", "550.00"}}),
          "ERR:flash.invalid_form"},
        C{"negative cents", form({{"letter_type", "overdue_notice"}, {"arrears_cents", "-5"}}),
          "ERR:flash.invalid_form"},
        C{"huge cents", form({{"letter_type", "overdue_notice"}, {"arrears_cents", "100000000001"}}),
          "ERR:flash.invalid_form"},
        C{"no arrears", form({{"letter_type", "overdue_notice"}}), "ERR:Arrears+amount+is+required"},
        C{"fixed increase without amount",
          form(
              {{"letter_type", "fixed_term_notice"}, {"offer_periodic", "true"}, {"periodic_rent_change", "increase"}}),
          "ERR:New+rent+amount+is+required"},
        C{"no option", form({{"letter_type", "fixed_term_notice"}, {"offer_vacate", "1"}}),
          "ERR:At+least+one+option+must+be+offered"}}) {
    auto res = f.email(f.A, f.tenancy, c.body);
    EXPECT_EQ(flashOf(res), c.flash) << c.name;
  }
  // Counted over the whole table, so a letter filed under some other tenancy would show as well.
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents"), "0");
  // Dropping the first character and adding "x" keeps the length but spoils the UUID, so the
  // handler must answer not found and not fail on the cast.
  EXPECT_EQ(f.email(f.A, f.tenancy.substr(1) + "x", Harness::breach()).status, 404);
  // Another owner's tenancy is not found.
  EXPECT_EQ(f.email(f.B, f.tenancy, Harness::breach()).status, 404);  // not B's tenancy
  const std::string noMail = f.makeTenancy(f.A, "3 Rata St", "");
  EXPECT_EQ(flashOf(f.email(f.A, noMail, Harness::breach())), "ERR:flash.no_email_on_file");

  // Set after the earlier refusals because this letter gets as far as filing. The document stays,
  // while the sent_emails row and the activity entry are left out: both stand for a mail the
  // transport accepted.
  f.mail->refuse = true;
  auto res = f.email(f.A, f.tenancy, Harness::breach());
  EXPECT_EQ(unq(flashOf(res)), "ERR:flash.letter_not_emailed_refused|Jane Doe");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE tenancy_id = $1::uuid", {f.tenancy}), "1");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM sent_emails"), "0");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM activity_log WHERE action = 'letter.email'"), "0");
}

// Without a signer nothing claims a signature; the address's "/" makes no folder; a rent letter
// names the property's statute; a long body's preview is cut on a character.
inline void unsignedAndNamesCases(Harness& f) {
  // With no signer in the cloud edition notarisingPossible is false, so the letter's verification
  // base is empty. That one value switches off the note, the embedded signature and the notary
  // call.
  f.h.Signer.reset();
  const std::string slashed = f.makeTenancy(f.A, "2/15 Smith St", "jane@x.nz");
  auto res = f.email(f.A, slashed,
                     form({{"letter_type", "rent_increase"},
                           {"notice_date", "7 March 2026"},
                           {"effective_date", "1 June 2026"},
                           {"effective_date_iso", "2026-06-01"},
                           {"owner_name", "Olive Owner"},
                           {"current_rent_cents", "55000"},
                           {"new_rent_cents", "60000"}}));
  ASSERT_EQ(res.status, 303) << flashOf(res);
  const std::string doc = f.one("SELECT id::text FROM documents WHERE tenancy_id = $1::uuid", {slashed});
  EXPECT_EQ(f.one("SELECT filename FROM documents WHERE id = $1::uuid", {doc}),
            "Rent Increase Notice - 2-15 Smith St, Wellington.pdf");
  const std::string key = f.one("SELECT s3_key FROM documents WHERE id = $1::uuid", {doc});
  // The key has three separators of its own; a "/" kept from "2/15 Smith St" would make four.
  EXPECT_EQ(std::count(key.begin(), key.end(), '/'), 3) << key;
  auto text = pdftest::inspect(f.stored(doc));
  EXPECT_EQ(text.text.find("Signed electronically"), std::string::npos);
  EXPECT_NE(text.text.find("Residential Tenancies Act 1986"), std::string::npos) << text.text;
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM document_signatures"), "0");

  // The two bytes of "ā" are at indexes 499 and 500. A cut after 500 bytes would keep half of the
  // character, so the preview must end before it, at 499 bytes.
  std::string body(499, 'a');
  body += "\xC4\x81 and more";  // "ā" straddles byte 500
  auto tpl = f.email(f.A, f.tenancy, form({{"letter_type", "comm_template"}, {"filled_body", body}}));
  ASSERT_EQ(tpl.status, 303);
  EXPECT_EQ(f.one("SELECT body_preview FROM sent_emails WHERE subject = 'Correspondence - 12 Main St, Wellington'"),
            std::string(499, 'a'));

  // The notice to remedy states the rent in the period the page posted it in.
  auto monthly = f.email(f.A, slashed,
                         form({{"letter_type", "breach_notice"},
                               {"breach_type", "damage"},
                               {"breach_details", "x"},
                               {"remedy_action", "y"},
                               {"landlord_name", "Olive Owner"},
                               {"weekly_rent_cents", "57692"},
                               {"rent_cents_per_period", "250000"},
                               {"payment_frequency", "monthly"}}));
  ASSERT_EQ(monthly.status, 303) << flashOf(monthly);
  // This tenancy already holds the rent letter, so the description picks out the notice.
  const std::string notice =
      f.one("SELECT id::text FROM documents WHERE tenancy_id = $1::uuid AND description = 'Notice to Remedy'",
            {slashed});
  auto remedy = pdftest::inspect(f.stored(notice));
  EXPECT_NE(remedy.text.find("Monthly rent"), std::string::npos) << remedy.text;
  // 250000 cents a month is the $2,500 printed. The posted 57692 is the same rent by the week
  // (250000 × 12 / 52 = 57692.3) and must not replace it.
  EXPECT_NE(remedy.text.find("$2,500"), std::string::npos);
  EXPECT_EQ(remedy.text.find("Weekly rent"), std::string::npos);
}

// The library's actions.
inline void libraryCases(Harness& f) {
  // A PDF whose title can be found again in a merged file, which is how the page order is checked
  // below.
  auto page = [&](const std::string& t) {
    auto p = pdf::newLetterPDF({.today = "2026-03-07"});
    p->title(t);
    return p->bytes();
  };
  const std::string a = f.document(f.A, page("AAA"), "a.pdf"), b = f.document(f.A, page("BBB"), "b.pdf");
  const std::string theirs = f.document(f.B, page("CCC"), "c.pdf");
  // Two forms of "not a PDF" are set here, the bytes and the content type; the merge must name the
  // file in its refusal.
  const std::string word = f.document(f.A, "PK", "x.docx");
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "UPDATE documents SET content_type = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' "
        "WHERE id = $1::uuid",
        {word});
  });
  auto merge = [&](const std::string& owner, const std::string& ids, const std::string& name = "") {
    return flashOf(f.call(handler::UIDocumentMerge, owner, "POST", "/app/documents/merge", "",
                          form({{"doc_ids", ids}, {"filename", name}})));
  };
  EXPECT_EQ(merge(f.A, a), "flash.merge_min_two_docs");
  // An empty entry between or after commas is an invalid id and is not skipped, whereas a wholly
  // empty list has its own message.
  EXPECT_EQ(merge(f.A, a + ",," + b), "flash.invalid_doc_id");
  EXPECT_EQ(merge(f.A, a + "," + b + ","), "flash.invalid_doc_id");
  EXPECT_EQ(merge(f.A, ""), "flash.no_docs_selected");
  EXPECT_EQ(unq(merge(f.A, a + "," + word)), "flash.doc_merge_failed|document \"x.docx\" is not a PDF");
  // Another owner's document is reported as not found, so the answer does not reveal that it
  // exists.
  EXPECT_EQ(unq(merge(f.A, a + "," + theirs)), "flash.doc_merge_failed|document " + theirs + " not found");
  std::string many;
  // The ids all name one document: the limit is on the length of the list, and repeats count
  // towards it.
  for (int i = 0; i < 51; ++i) many += (i ? "," : "") + a;
  EXPECT_EQ(merge(f.A, many), "flash.merge_too_large");
  // The ids are given as b then a, so the pages and the description must follow the request and
  // not the order of filing. The space after the comma is accepted, and "Lease" gains its ".pdf".
  ASSERT_EQ(merge(f.A, b + ", " + a, "Lease"), "flash.docs_merged");
  const std::string merged = f.one("SELECT id::text FROM documents WHERE filename = 'Lease.pdf'");
  EXPECT_EQ(f.one("SELECT description FROM documents WHERE id = $1::uuid", {merged}), "Merged: b.pdf, a.pdf");
  const std::string mergedBytes = f.stored(merged);
  EXPECT_EQ(pdf::pageCount(mergedBytes), 2);
  auto text = pdftest::inspect(mergedBytes);
  EXPECT_LT(text.text.find("BBB"), text.text.find("AAA"));
  EXPECT_EQ(f.one("SELECT sha256 FROM documents WHERE id = $1::uuid", {merged}), handler::sha256Hex(mergedBytes));

  // Rename: trimmed, refused for signed and e-signed documents.
  auto rename = [&](const std::string& owner, const std::string& id, const std::string& d) {
    return f.call(handler::UIDocumentRename, owner, "POST", "/x", id, form({{"description", d}}));
  };
  // Blank once trimmed counts as no description at all.
  EXPECT_EQ(rename(f.A, a, "   ").status, 400);
  EXPECT_EQ(rename(f.A, a, "  Lease one ").status, 200);
  EXPECT_EQ(f.one("SELECT description FROM documents WHERE id = $1::uuid", {a}), "Lease one");
  // One character over the limit, and bytes that can't occur in UTF-8. Both answer 422 with the
  // message at the very start of the body.
  for (auto [d, message] :
       {std::pair<std::string, std::string>{std::string(501, 'd'), "Description: at most 500 characters, please."},
        {"Bad\xFF\xFE", "Description: holds characters that could not be read. Please type it again."}}) {
    auto r = rename(f.A, a, d);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body.find(message), 0u) << r.body.substr(0, 200);
  }
  EXPECT_EQ(rename(f.B, a, "mine").status, 404);  // not B's: not found, nothing changes
  EXPECT_EQ(f.one("SELECT description FROM documents WHERE id = $1::uuid", {a}), "Lease one");
  // Signing b here sets up two later checks: the refused rename just below and the refused delete.
  auto sig = f.call(handler::UIDocumentSignConfirm, f.A, "POST", "/x", b, "consent=on");
  ASSERT_EQ(sig.status, 303) << sig.body;
  EXPECT_EQ(rename(f.A, b, "x").status, 403);

  // Delete: a signed document stays; an unsigned one goes with its requests, events and object.
  auto del = [&](const std::string& owner, const std::string& id) {
    // Built by hand because the handler needs the htmx header as well as the id, which the router
    // would otherwise supply.
    auto r = f.request(owner, "DELETE", "/app/documents/" + id);
    r.params.emplace_back("id", id);
    r.headers.Set("HX-Request", "true");
    http::Response res;
    handler::UIDocumentDelete(f.h, r, res);
    return res;
  };
  auto refused = del(f.A, b);
  // htmx acts on HX-Redirect with a normal answer, so the refusal has status 200 and the flash
  // tells it apart.
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.headers.Get("HX-Redirect"), "/app/documents?flash=flash.signed_doc_cannot_delete");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE id = $1::uuid", {b}), "1");
  EXPECT_EQ(del(f.B, a).status, 404);
  // Read before the delete, as the row that holds the key goes with it.
  const std::string aKey = f.one("SELECT s3_key FROM documents WHERE id = $1::uuid", {a});
  const std::string req = runtime::New(), ev = runtime::New(), insp = runtime::New(), prop = runtime::New();
  // Inserted in the order of their references: the request before its event, the property before
  // its inspection. The open request is also what makes document a count as e-signed for the
  // rename below.
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO signing_requests (id, owner_id, document_id, document_hash, tenant_name, tenant_email, token_hash, "
        "token_expires_at) VALUES ($1::uuid, $2::uuid, $3::uuid, 'h', 'T', 't@x.nz', 'th', '2030-01-01 00:00:00')",
        {req, f.A, a});
    q.Exec(
        "INSERT INTO signing_events (id, owner_id, signing_request_id, event_type, actor_role) VALUES ($1::uuid, "
        "$2::uuid, $3::uuid, 'created', 'landlord')",
        {ev, f.A, req});
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '9 Elm St', 'Napier')",
        {prop, f.A});
    q.Exec(
        "INSERT INTO inspections (id, owner_id, property_id, inspection_type, inspection_date, document_id) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, 'routine', '2026-03-01', $4::uuid)",
        {insp, f.A, prop, a});
  });
  EXPECT_EQ(rename(f.A, a, "y").status, 403) << "e-signed";
  auto gone = del(f.A, a);
  EXPECT_EQ(gone.status, 200) << gone.body;
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE id = $1::uuid", {a}), "0");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM signing_requests WHERE id = $1::uuid", {req}), "0");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM signing_events WHERE id = $1::uuid", {ev}), "0");
  // The inspection outlives its document with the reference cleared; the 'none' distinguishes a
  // cleared reference from an inspection that is gone.
  EXPECT_EQ(f.one("SELECT COALESCE(document_id::text, 'none') FROM inspections WHERE id = $1::uuid", {insp}), "none");
  EXPECT_EQ(f.docs.objects.count(aKey), 0u);
  const std::string receipt = f.document(f.A, "%PDF-1.4", "r.pdf");
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date, "
        "receipt_doc_id) VALUES ($1::uuid, $2::uuid, $3::uuid, 'repairs', 'Fix', 100, '2026-03-01', $4::uuid)",
        {runtime::New(), f.A, prop, receipt});
  });
  // An expense holds on to its receipt, unlike the inspection above: the delete is refused and the
  // row stays.
  EXPECT_EQ(flashOf(del(f.A, receipt)), "ERR:flash.doc_in_use_cannot_delete");
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM documents WHERE id = $1::uuid", {receipt}), "1");

  // Sharing: only a tenancy's document; twice restores.
  auto share = [&](const std::string& owner, const std::string& id) {
    return flashOf(f.call(handler::UIDocumentToggleTenantShare, owner, "POST", "/x", id));
  };
  // The merged file belongs to no tenancy yet, so there is no tenant to share it with.
  EXPECT_EQ(share(f.A, merged), "ERR:flash.doc_share_failed");
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE documents SET tenancy_id = $2::uuid WHERE id = $1::uuid", {merged, f.tenancy});
  });
  EXPECT_EQ(share(f.B, merged), "ERR:flash.doc_share_failed");
  EXPECT_EQ(share(f.A, merged), "flash.doc_shared_tenant");
  EXPECT_EQ(share(f.A, merged), "flash.doc_unshared_tenant");
}

// The certified copy: the stored PDF and a certificate page, under "-certified.pdf".
inline void certifiedCases(Harness& f) {
  auto p = pdf::newLetterPDF({.today = "2026-03-07"});
  p->title("LEASE");
  const std::string lease = p->bytes();
  // The second name differs in the case of its extension, which decides how the certified copy is
  // named below.
  const std::string doc = f.document(f.A, lease, "Lease.pdf"), scan = f.document(f.A, lease, "scan.PDF");
  auto get = [&](const std::string& owner, const std::string& id) {
    return f.call(handler::UIDownloadCertified, owner, "GET", "/app/documents/" + id + "/download-certified", id);
  };
  auto plain = get(f.A, doc);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, lease) << "no signature: the stored bytes";
  EXPECT_EQ(plain.headers.Get("Content-Disposition"), "attachment; filename=\"Lease.pdf\"");
  for (const auto& id : {doc, scan})
    ASSERT_EQ(f.call(handler::UIDocumentSignConfirm, f.A, "POST", "/x", id, "consent=on").status, 303);
  auto cert = get(f.A, doc);
  EXPECT_EQ(cert.headers.Get("Content-Disposition"), "attachment; filename=\"Lease-certified.pdf\"");
  // One page of lease and one of certificate.
  EXPECT_EQ(pdf::pageCount(cert.body), 2);
  auto text = pdftest::inspect(cert.body);
  EXPECT_NE(text.text.find("CERTIFICATE OF DIGITAL SIGNATURES"), std::string::npos);
  EXPECT_NE(text.text.find("14:07 NZDT"), std::string::npos) << text.text;
  // Only a lower-case ".pdf" is taken off before the suffix is added, so "scan.PDF" keeps its own
  // ending.
  EXPECT_EQ(get(f.A, scan).headers.Get("Content-Disposition"), "attachment; filename=\"scan.PDF-certified.pdf\"");
  EXPECT_EQ(get(f.B, doc).status, 404);
  EXPECT_EQ(get(f.A, "nope").status, 404);
  // Signed, but not a readable PDF, so no certificate page can be joined to it. The download then
  // falls back to the stored bytes under the plain name, with no "-certified" claim.
  const std::string hello = f.document(f.A, "hello", "h.pdf");
  ASSERT_EQ(f.call(handler::UIDocumentSignConfirm, f.A, "POST", "/x", hello, "consent=on").status, 303);
  auto damaged = get(f.A, hello);
  EXPECT_EQ(damaged.body, "hello");
  EXPECT_EQ(damaged.headers.Get("Content-Disposition"), "attachment; filename=\"h.pdf\"");
  // A content type with a parameter is not accepted as a PDF, even though the bytes are one.
  const std::string typed = f.document(f.A, lease, "t.pdf");
  f.db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE documents SET content_type = 'application/pdf; charset=binary' WHERE id = $1::uuid", {typed});
  });
  EXPECT_EQ(get(f.A, typed).status, 400);
  // The quote, the slash, the backslash, the carriage return and the line feed each become one
  // "_". An empty name still gives the browser something to save under.
  EXPECT_EQ(handler::sanitiseFilenameForHeader("a\"b/c\\d\re\nf"), "a_b_c_d_e_f");
  EXPECT_EQ(handler::sanitiseFilenameForHeader(""), "download.pdf");
}

// A self-hosted instance whose cloud notary answers 500: the letter is filed and mailed without
// the note, and the stored bytes hash to their row.
inline void selfHostedRelayFailureCases(Harness& f) {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  // Port 0 lets the system choose a free port; srv.Port() gives the real one for the base URL,
  // once the server listens.
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 1;
  // The 500 makes Notarize throw after the letter has been drawn with its note, signed and filed.
  // fileAndNotariseLetter then draws it again without the note and overwrites the object.
  http::Server srv(o, [](http::Request&, http::Response& res) {
    res.status = 500;
    res.body = "notary down";
  });
  srv.Listen();
  std::thread loop([&] { srv.Serve(); });
  // Changed after the harness was built, so notarisingPossible takes its self-hosted branch: it
  // needs the cloud's base URL and a stored grant, both set next.
  f.cfg.AppEnv = "self-hosted";
  f.cfg.CloudBaseURL = "http://127.0.0.1:" + std::to_string(srv.Port());
  cloudlink::tbConfigSet(f.db, cloudlink::kGrantKey, "grant-token");
  EXPECT_TRUE(handler::notarisingPossible(f.h));
  auto res = f.email(f.A, f.tenancy, Harness::breach());
  // The server is stopped and its thread joined before the ASSERT below. A failed ASSERT returns
  // from the function, and destroying a thread that is still joinable ends the whole process.
  srv.Shutdown(std::chrono::milliseconds(500));
  loop.join();
  ASSERT_EQ(res.status, 303);
  EXPECT_NE(unq(flashOf(res)).find("not signed"), std::string::npos) << flashOf(res);
  const std::string doc = f.one("SELECT id::text FROM documents WHERE tenancy_id = $1::uuid", {f.tenancy});
  const std::string bytes = f.stored(doc);
  // The hash and the size must both belong to the second drawing, since one UPDATE replaces them
  // together.
  EXPECT_EQ(f.one("SELECT sha256 || '/' || size_bytes FROM documents WHERE id = $1::uuid", {doc}),
            handler::sha256Hex(bytes) + "/" + std::to_string(bytes.size()));
  auto text = pdftest::inspect(bytes);
  EXPECT_EQ(text.text.find("Signed electronically"), std::string::npos) << text.text;
  // The verification address goes with the note, as both come from the verification base that was
  // cleared.
  EXPECT_EQ(text.text.find("verify"), std::string::npos);
  ASSERT_EQ(f.mail->mails.size(), 1u);
  EXPECT_EQ(f.mail->mails[0].files[0].Data, bytes);
  // Replies to an alias on the instance's own host would reach no one: the owner's address.
  EXPECT_EQ(f.mail->mails[0].replyTo, "a@example.com");
}

// A self-hosted instance linked to the cloud (the cloud's notary on loopback): the letter carries
// its signature inside, made with the instance's own key; the cloud notarises the signed file's
// hash; nothing of the signature is stored here.
inline void selfHostedLinkedCases(Harness& f) {
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 1;
  // The server's worker thread writes the three strings under this lock. They are read without it
  // further down, after the join, when nothing can write them any more.
  std::mutex mu;
  std::string asked, grant, path;
  http::Server srv(o, [&](http::Request& req, http::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    path = req.path;
    grant = req.Header("Authorization");
    asked = req.body;
    auto j = nlohmann::json::parse(req.body);
    res.status = 200;
    res.headers.Set("Content-Type", "application/json");
    // An answer in the notary's shape with made-up values: the signature is base64 for 64 zero
    // bytes. The document id is echoed from the request, so the answer speaks of the letter just
    // filed.
    res.body = nlohmann::json{{"signature_id", "5b0f4f59-0000-4000-8000-000000000009"},
                              {"document_id", j.value("document_id", "")},
                              {"signature", std::string(86, 'A') + "=="},
                              {"nonce", std::string(32, 'a')},
                              {"signed_at", "2026-12-18T08:00:00Z"},
                              {"verification_url", "https://cloud.test/verify/doc/" + j.value("document_id", "")},
                              {"certificate_fingerprint", std::string(64, 'c')}}
                   .dump();
  });
  srv.Listen();
  std::thread loop([&] { srv.Serve(); });
  f.cfg.AppEnv = "self-hosted";
  f.cfg.CloudBaseURL = "http://127.0.0.1:" + std::to_string(srv.Port());
  cloudlink::tbConfigSet(f.db, cloudlink::kGrantKey, "grant-token");
  auto res = f.email(f.A, f.tenancy, Harness::breach());
  srv.Shutdown(std::chrono::milliseconds(500));
  loop.join();
  ASSERT_EQ(res.status, 303);
  EXPECT_EQ(res.headers.Get("Location"), "/app/tenancies/" + f.tenancy + "?flash=Letter+emailed+to+Jane+Doe");
  const std::string doc = f.one("SELECT id::text FROM documents WHERE tenancy_id = $1::uuid", {f.tenancy});
  const std::string bytes = f.stored(doc);
  EXPECT_EQ(f.one("SELECT sha256 FROM documents WHERE id = $1::uuid", {doc}), handler::sha256Hex(bytes));
  EXPECT_EQ(path, "/api/sh/notary/sign");
  EXPECT_EQ(grant, "Bearer grant-token");
  auto body = nlohmann::json::parse(asked);
  // The hash sent to the cloud is taken after the signature was embedded; a hash of the unsigned
  // drawing would match neither the stored file nor the mailed one.
  EXPECT_EQ(body.value("document_hash", ""), handler::sha256Hex(bytes));
  EXPECT_EQ(body.value("document_id", ""), doc);
  // In emailLetterCases the notary's row is in this table; here the cloud keeps the record.
  EXPECT_EQ(f.one("SELECT COUNT(*)::text FROM document_signatures"), "0");
  auto text = pdftest::inspect(bytes);
  EXPECT_NE(text.text.find("[Signed electronically]"), std::string::npos) << text.text;
  // The upload check recognises the key because the embedded signature comes from this instance's
  // signer, while the cloud only received a hash.
  expectOneEmbeddedSignature(f, text, bytes);
  ASSERT_EQ(f.mail->mails.size(), 1u);
  EXPECT_EQ(f.mail->mails[0].files[0].Data, bytes);
}

}  // namespace lettertest
