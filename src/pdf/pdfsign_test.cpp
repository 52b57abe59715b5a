// A letter signed inside the file: what pdfsig and qpdf make of it, and the check of its CMS.
#include "pdf/pdfsign.h"

#include <gtest/gtest.h>

#include "pdf/letters.h"
#include "pdf/pdf_inspect_testing.h"
#include "runtime/cms.h"

namespace {

std::string letter() {
  pdf::BreachNoticeData d;
  d.PropertyAddress = "12 Main St, T\xC4\x81maki";
  d.TenantNames = "Jane Doe";
  d.WeeklyRentCents = 55000;
  d.BreachType = "damage";
  d.BreachDetails = "The fence was damaged.";
  d.RemedyAction = "Repair the fence.";
  d.LandlordName = "Olive Owner";
  return pdf::buildBreachNoticePDF(d, {.verifyBase = "https://example.test",
                                       .documentID = "0b7c1e7e-0000-4000-8000-000000000001",
                                       .footerDomain = "example.test",
                                       .today = "2026-03-07"});
}

const runtime::CmsKey& key() {
  static auto k = runtime::CmsKey::Derive(std::string(32, '\x07'), "TallowBrook document signing");
  return *k;
}

std::string signedLetter() {
  return pdf::SignPDF(letter(), {"\xC5\x8Clive Owner", "Auto-signed on send via TallowBrook", "D:20261218093000Z"},
                      [](std::string_view covered) { return key().SignDetached(covered); });
}

}  // namespace

// pdfsig lists exactly one signature, valid over the whole file; qpdf finds the file sound and
// the letter's text unchanged.
TEST(PdfSign, PdfsigListsOneValidSignature) {
  const std::string plain = letter();
  const std::string s = signedLetter();
  auto r = pdftest::inspect(s);
  EXPECT_EQ(r.check, 0) << "qpdf --check";
  EXPECT_NE(r.sig.find("Signature #1"), std::string::npos) << r.sig;
  EXPECT_EQ(r.sig.find("Signature #2"), std::string::npos) << r.sig;
  EXPECT_NE(r.sig.find("Signature is Valid"), std::string::npos) << r.sig;
  EXPECT_NE(r.sig.find("Total document signed"), std::string::npos) << r.sig;
  EXPECT_NE(r.sig.find("adbe.pkcs7.detached"), std::string::npos) << r.sig;
  EXPECT_NE(r.sig.find("TallowBrook document signing"), std::string::npos) << r.sig;
  EXPECT_NE(r.sig.find("SHA-256"), std::string::npos) << r.sig;
  EXPECT_EQ(r.text, pdftest::inspect(plain).text);
  EXPECT_NE(pdftest::inspect(plain).sig.find("does not contain any signatures"), std::string::npos);
}

// The check finds the one signature, valid by the signing key, over every byte but itself; a
// changed byte anywhere it covers breaks it; the same bytes under another key are told apart.
TEST(PdfSign, CheckedOverTheWholeFile) {
  const std::string s = signedLetter();
  auto sigs = pdf::ReadSignatures(s);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_TRUE(sigs[0].WholeFile);
  EXPECT_EQ(sigs[0].Name, "\xC5\x8Clive Owner");
  auto ok = runtime::VerifyDetached(sigs[0].Cms, sigs[0].SignedBytes);
  EXPECT_TRUE(ok.Valid);
  EXPECT_EQ(ok.SignerName, "TallowBrook document signing");
  EXPECT_EQ(ok.KeyFingerprint, key().KeyFingerprint());
  EXPECT_EQ(ok.KeyFingerprint.size(), 64u);

  // The same seed gives the same key on every node; another seed another key.
  EXPECT_EQ(runtime::CmsKey::Derive(std::string(32, '\x07'), "x")->KeyFingerprint(), key().KeyFingerprint());
  auto other = runtime::CmsKey::Derive(std::string(32, '\x08'), "TallowBrook document signing");
  EXPECT_NE(other->KeyFingerprint(), key().KeyFingerprint());
  auto byOther = runtime::VerifyDetached(other->SignDetached(sigs[0].SignedBytes), sigs[0].SignedBytes);
  EXPECT_TRUE(byOther.Valid);
  EXPECT_EQ(byOther.KeyFingerprint, other->KeyFingerprint());

  for (size_t at : {size_t(20), s.size() / 2, s.size() - 10}) {
    std::string t = s;
    t[at] = t[at] == 'x' ? 'y' : 'x';
    auto again = pdf::ReadSignatures(t);
    bool valid = false;
    for (const auto& g : again) valid = valid || runtime::VerifyDetached(g.Cms, g.SignedBytes).Valid;
    EXPECT_FALSE(valid) << "byte " << at;
  }
  // Bytes added after the signed file are outside its ranges: no longer the whole file.
  auto extended = pdf::ReadSignatures(s + "\n% more\n");
  ASSERT_EQ(extended.size(), 1u);
  EXPECT_FALSE(extended[0].WholeFile);

  EXPECT_TRUE(pdf::ReadSignatures(letter()).empty());
  EXPECT_TRUE(pdf::ReadSignatures("not a pdf").empty());
  EXPECT_FALSE(runtime::VerifyDetached("", "x").Valid);
  EXPECT_FALSE(runtime::VerifyDetached(std::string(100, '\0'), "x").Valid);
}
