// The instance's migration document: rows as canonical bytes, null for empty lists, the signed
// manifest that a receiver checks against the bytes it read; a changed byte is refused.
#include "migration/document.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "migration/rows.h"
#include "store/testing/testdb.h"

namespace migration {
namespace {

std::string publicOf(const std::string& seed) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.data()), 32),
      &EVP_PKEY_free);
  std::string pub(32, '\0');
  size_t n = 32;
  EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char*>(pub.data()), &n);
  return pub;
}

TEST(MigrationDocument, InstanceExportSignsItsOwnBytes) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("kiri@example.nz");
  t->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city, bedrooms) VALUES "
      "('11111111-1111-4111-8111-111111111111', $1, '3 <Rata> & Co St', 'Napier', 2)",
      {owner});
  const std::string seed(32, '\x21');
  const std::string machineKey = seed + publicOf(seed);
  ExportDocument doc =
      BuildInstanceExport(t.db(), std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)), machineKey);
  EXPECT_EQ(doc.Source, "self_hosted");
  EXPECT_EQ(doc.ExportedAt, "2026-01-01T00:00:00Z");
  ASSERT_EQ(doc.Lists.size(), 20u);
  ASSERT_EQ(doc.Lists[0].size(), 1u);
  const std::string_view prop = doc.Lists[0][0];
  EXPECT_NE(prop.find(R"("address_line1":"3 \u003cRata\u003e \u0026 Co St")"), std::string_view::npos) << prop;
  EXPECT_NE(prop.find(R"("bedrooms":2)"), std::string_view::npos);
  EXPECT_NE(prop.find(R"("archived_at":null)"), std::string_view::npos);
  EXPECT_LT(prop.find("\"accessibility\""), prop.find("\"address_line1\""));
  ASSERT_TRUE(doc.Signed.has_value());
  EXPECT_EQ(doc.Signed->Tables.size(), 21u);
  EXPECT_EQ(doc.Signed->Tables[0].Name, "owner");
  EXPECT_EQ(doc.Signed->Tables[0].Count, 1);
  EXPECT_EQ(doc.Signed->Tables[3].Name, "tenancies");
  EXPECT_EQ(doc.Signed->Tables[3].Count, 0);

  const std::string text = Serialize(doc);
  EXPECT_NE(text.find("\"tenancies\":null"), std::string::npos);
  ExportDocument got = Parse(text);
  EXPECT_EQ(got.Version, 1);
  EXPECT_EQ(got.Source, "self_hosted");
  EXPECT_EQ(got.Lists[0][0], prop);
  EXPECT_NO_THROW(VerifyAgainst(publicOf(seed), got.ManifestSig, migrationTables(got), *got.Signed));
  // One byte of one row changed on the way: the table's hash no longer matches.
  std::string tampered = text;
  tampered.replace(tampered.find("Napier"), 6, "Napiar");
  ExportDocument bad = Parse(tampered);
  try {
    VerifyAgainst(publicOf(seed), bad.ManifestSig, migrationTables(bad), *bad.Signed);
    ADD_FAILURE() << "a changed row verified";
  } catch (const IntegrityError& e) {
    EXPECT_STREQ(e.what(),
                 "migration integrity check failed: properties content hash mismatch (poisoned/tampered rows)");
  }
  // Without a full machine key the document goes unsigned.
  ExportDocument unsigned_ = BuildInstanceExport(t.db(), std::chrono::system_clock::now(), seed);
  EXPECT_FALSE(unsigned_.Signed.has_value());
  const std::string plain = Serialize(unsigned_);
  EXPECT_EQ(plain.find("manifest"), std::string::npos);
}

// A property manager's office travels in the document: the landlord, the property's link to it, a
// statement and a trust entry, all under the signature; a document of the first form (without those
// lists) still verifies, and a list taken out of a newer one does not.
TEST(MigrationDocument, OfficeListsAreSignedAndOlderDocumentsStillVerify) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("pm@example.nz");
  const std::string lc = "c1111111-1111-4111-8111-111111111111", prop = "11111111-1111-4111-8111-111111111111";
  t->ExecNoRLS("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1, $2, 'Hemi Landlord')", {lc, owner});
  t->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city, landlord_contact_id) VALUES ($1, $2, '3 Rata St', "
      "'Napier', $3)",
      {prop, owner, lc});
  t->ExecNoRLS(
      "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id) "
      "VALUES ('e1111111-1111-4111-8111-111111111111', $1, 'receipt', 50000, '2026-01-05', $2)",
      {owner, lc});
  const std::string seed(32, '\x22');
  const std::string key = seed + publicOf(seed);
  ExportDocument doc = BuildInstanceExport(t.db(), std::chrono::system_clock::now(), key);
  const std::string text = Serialize(doc);
  EXPECT_NE(text.find(R"("landlord_contact_id":")" + lc), std::string::npos) << "the property's landlord is blanked";
  EXPECT_NE(text.find(R"("landlord_contacts":[{)"), std::string::npos);
  EXPECT_NE(text.find(R"("trust_ledger_entries":[{)"), std::string::npos);
  ExportDocument got = Parse(text);
  EXPECT_NO_THROW(VerifyAgainst(publicOf(seed), got.ManifestSig, migrationTables(got), *got.Signed));

  // The newer list taken out: the signed manifest names it, the document lacks it.
  std::string cut = text;
  const auto at = cut.find(",\"trust_ledger_entries\":[");
  cut.erase(at, cut.find("]", at) + 1 - at);
  ExportDocument bad = Parse(cut);
  EXPECT_THROW(VerifyAgainst(publicOf(seed), bad.ManifestSig, migrationTables(bad), *bad.Signed), IntegrityError);

  // A document of the first form: the 15 lists alone, signed over them.
  ExportDocument old =
      Parse(R"({"version":1,"source":"self_hosted","owner":null,"properties":[{"id":")" + prop + R"("}]})");
  ASSERT_EQ(migrationTables(old).size(), 16u);
  signExport(old, [&](std::string_view m) { return SignEd25519(key, m); });
  ExportDocument oldGot = Parse(Serialize(old));
  EXPECT_EQ(Serialize(oldGot).find("landlord_contacts"), std::string::npos);
  EXPECT_NO_THROW(VerifyAgainst(publicOf(seed), oldGot.ManifestSig, migrationTables(oldGot), *oldGot.Signed));
  // ... and a newer list slipped into it is refused.
  std::string grown = Serialize(oldGot);
  grown.insert(grown.size() - 1, R"(,"landlord_contacts":[{"id":"c2222222-2222-4222-8222-222222222222","name":"X"}])");
  ExportDocument slipped = Parse(grown);
  EXPECT_THROW(VerifyAgainst(publicOf(seed), slipped.ManifestSig, migrationTables(slipped), *slipped.Signed),
               IntegrityError);
}

TEST(MigrationDocument, NoAccountNoDocument) {
  storetest::TestDB t;
  try {
    BuildInstanceExport(t.db(), std::chrono::system_clock::now(), "");
    ADD_FAILURE() << "built without an account";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("owner: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace migration
