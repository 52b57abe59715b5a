#include "pdf/agreement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace pdf;

namespace {
// pdftotext of the bytes.
std::string textOf(const std::string& bytes) {
  auto path = std::filesystem::temp_directory_path() / ("tb-agreement-" + std::to_string(::getpid()) + ".pdf");
  std::ofstream(path, std::ios::binary) << bytes;
  std::string cmd = "pdftotext -layout " + path.string() + " - 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  int check = std::system(("qpdf --check " + path.string() + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(check, 0);
  std::filesystem::remove(path);
  return out;
}
}  // namespace

TEST(AgreementPDF, StatesTheTenancy) {
  TenancyAgreementData d{"1 Main St, Napier", "Olive Owner", "Ann <Lee>", "ann@example.com", "5 March 2026",
                         "5 March 2027", "fixed", 50000, 200000, "fortnightly"};
  std::string bytes = buildTenancyAgreementPDF("tallowbrook.test", d, "0b7c1e7e-0000-4000-8000-000000000001",
                                               "1 March 2026");
  ASSERT_EQ(bytes.rfind("%PDF", 0), 0u);
  std::string text = textOf(bytes);
  for (const char* want : {"RESIDENTIAL TENANCY AGREEMENT", "Pursuant to the Residential Tenancies Act 1986",
                           "1 March 2026", "Ann <Lee>", "Fixed-term tenancy", "5 March 2027", "$500.00 per week",
                           "In advance, fortnightly", "$2000.00", "verified at https://"})
    EXPECT_NE(text.find(want), std::string::npos) << want;

  d.TenancyType = "Fixed";
  d.BondCents = 0;
  d.PaymentFreq = "";
  text = textOf(buildTenancyAgreementPDF("", d, "", "1 March 2026"));
  EXPECT_NE(text.find("Periodic tenancy"), std::string::npos);
  EXPECT_NE(text.find("No bond"), std::string::npos);
  EXPECT_NE(text.find("In advance, weekly"), std::string::npos);
  EXPECT_EQ(text.find("verify/doc"), std::string::npos);
}
