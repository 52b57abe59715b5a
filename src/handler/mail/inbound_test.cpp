/*
 * Checks mail filing from raw message text through to the database rows and stored objects it
 * leaves behind. The first test parses messages, files them against a fixture database with an
 * in-memory document store, and counts rows; its steps build on each other, so later counts
 * include what earlier steps filed. The second test calls the name, type and text helpers directly
 * and needs no database.
 */
#include "handler/mail/inbound.h"

#include <gtest/gtest.h>

#include <map>

#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "store/documents.h"

using namespace handler;

namespace {

// Keeps uploaded bytes by key so the test can read them back. GetObject throws for an unknown key,
// through map::at. The presign calls return empty strings and the content type passed to PutObject
// is dropped, so neither can be checked with it.
struct MemoryDocs : store::DocumentStore {
  std::map<std::string, std::string> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view, std::string_view) override { return {}; }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

// One PDF part for a message whose boundary is "B". It ends with a line break but no closing
// boundary, so parts can be joined and the caller adds "--B--".
std::string pdfPart(const std::string& name) {
  return "--B\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: "
         "attachment; filename=\"" +
         name + "\"\r\n\r\nJVBERi0=\r\n";
}

// Combines several things the parser must undo: an encoded sender name, a mixed-case address, a
// text part in windows-1252 with quoted-printable, an HTML alternative beside it, and a base64
// attachment one level up.
const std::string kJose =
    "From: =?windows-1252?Q?Jos=E9?= <JOSE@Example.com>\r\nTo: alias@in.example\r\nSubject: Rent\r\n"
    "Message-ID: <m1@example.com>\r\nDate: Sun, 01 Mar 2026 10:00:00 +1300\r\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
    "--B\r\nContent-Type: multipart/alternative; boundary=\"A\"\r\n\r\n"
    "--A\r\nContent-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "caf=E9\r\n--A\r\nContent-Type: text/html\r\n\r\n<p>caf&eacute;</p>\r\n--A--\r\n" +
    pdfPart("lease.pdf") + "--B--\r\n";

}  // namespace

TEST(InboundFiling, RepliesLandOnTheTenancyOnce) {
  tenancytest::Fixture f;
  MemoryDocs docs;
  f.h.DocumentStore = &docs;
  f.t->ExecNoRLS("UPDATE owners SET full_name = 'Olive' WHERE id = $1", {f.owner});
  std::string jose = f.tenant(f.owner, "Jos\xC3\xA9 Ruiz", "jose@example.com");
  TenancyParams p;
  p.PropertyID = f.property();
  p.TenantID = jose;
  // No end date is set, so the tenancy lookup can match it through its "end_date IS NULL" branch.
  p.StartDate = "2026-01-01";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 20000;
  std::string tenancy;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { tenancy = createTenancyTx(q, p, Activation::Live, f.clock); });
  auto msg = imap::ParseRawMessage(kJose);
  ProcessSHInboundEmails(f.h, {msg});
  std::string body;
  f.t->QueryRowNoRLS("SELECT body FROM crm_log WHERE tenancy_id = $1 AND tenant_id = $2 AND entry_type = 'email'",
                     {tenancy, jose})
      .Scan(body);
  // The log text keeps the sender's address in its original case, and its body comes from the
  // plain text part, not the HTML one.
  EXPECT_EQ(body,
            "Inbound email from JOSE@Example.com (Jos\xC3\xA9)\nSubject: Rent\n\ncaf\xC3\xA9\n\nAttachments:\n"
            " - lease.pdf (application/pdf)\n");
  std::string key, id;
  f.t->QueryRowNoRLS(
         "SELECT s3_key, id FROM documents WHERE doc_type = 'correspondence' AND tenancy_id = $1 AND "
         "filename = 'lease.pdf' AND owner_id = $2",
         {tenancy, f.owner})
      .Scan(key, id);
  EXPECT_EQ(key, f.owner + "/docs/" + id + "/lease.pdf");
  // The store holds the decoded bytes of the part, not its base64 text.
  EXPECT_EQ(docs.objects.at(key), "%PDF-");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1 AND title = 'Email from Jos\xC3\xA9 Ruiz' "
                    "AND body = 'Rent (lease.pdf attached - saved to Documents)' AND link = '/app/documents'",
                    {f.owner}),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM inbound_emails WHERE message_id = 'm1@example.com' AND "
                    "from_email = 'jose@example.com'"),
            1);

  // The same message again changes nothing.
  ProcessSHInboundEmails(f.h, {msg});
  // These counts have no filter, so an extra row for any owner would fail them.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents"), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications"), 1);

  // A path in a file name is dropped; an unknown sender is recorded without a log entry.
  std::string two =
      "From: jose@example.com\r\nMessage-ID: <m2@x>\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n" +
      pdfPart("../x/a.pdf") + pdfPart("..") + "--B--\r\n";
  std::string stranger = "From: who@else.example\r\nMessage-ID: <m3@x>\r\n\r\nhello";
  ProcessSHInboundEmails(f.h, {imap::ParseRawMessage(two), imap::ParseRawMessage(stranger)});
  // The part named ".." is the second attachment of its message, hence attachment-2.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM documents WHERE filename IN ('a.pdf', 'attachment-2')"), 2);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE body = 'New email logged to communications (2 "
                    "attachments saved to Documents)'"),
            1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM inbound_emails WHERE message_id = 'm3@x' AND tenant_id IS NULL AND "
                    "crm_entry_id IS NULL"),
            1);
  // One entry from the first message and one from the second; the stranger's mail adds none.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log"), 2);

  // Another owner's filing matches only that owner's tenant and stays in that owner's scope.
  std::string other = f.t.AddOwner("b@example.com");
  std::string theirs = f.tenant(other, "Other Jose", "jose@example.com");
  auto again = imap::ParseRawMessage("From: jose@example.com\r\nMessage-ID: <m4@x>\r\n\r\nhi");
  // Called directly because ProcessSHInboundEmails looks up the owner itself, while this step
  // needs a chosen one. Both owners have a tenant with the same address.
  processOneInboundForOwner(f.h, other, "b@example.com", "B", again);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log WHERE owner_id = $1 AND tenant_id = $2", {other, theirs}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM notifications WHERE owner_id = $1", {other}), 1);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM crm_log WHERE owner_id = $1", {f.owner}), 2);
}

TEST(InboundFiling, NamesTypesAndBody) {
  EXPECT_EQ(safeAttachmentName("../x/a.pdf", 1), "a.pdf");
  EXPECT_EQ(safeAttachmentName("C:\\docs\\b.pdf", 1), "b.pdf");
  // The two control characters go, but the space inside the name stays.
  EXPECT_EQ(safeAttachmentName("a\x01\x1f b.pdf", 1), "a b.pdf");
  EXPECT_EQ(safeAttachmentName("", 3), "attachment-3");
  EXPECT_EQ(safeAttachmentName("..", 2), "attachment-2");
  EXPECT_EQ(safeAttachmentName(std::string(300, 'a'), 1).size(), 200u);
  EXPECT_EQ(safeAttachmentType("text/html"), "application/octet-stream");
  EXPECT_EQ(safeAttachmentType("image/svg+xml"), "application/octet-stream");
  EXPECT_EQ(safeAttachmentType("application/pdf"), "application/pdf");
  imap::InboundEmail m;
  m.From.Address = "a@x.nz";
  // 500 bytes over the limit, so the text is cut at 2000 and marked. With no name, subject or
  // attachments, those parts are missing from the result.
  m.TextBody = std::string(2500, 'x');
  EXPECT_EQ(formatInboundCRMBody(m), "Inbound email from a@x.nz\n\n" + std::string(2000, 'x') + "\n[truncated]");
}
