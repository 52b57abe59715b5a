/*
 * Pins the exact strings, classes and markup that the display helpers return, mostly at the values
 * where a rule changes. The structs below stand for the records of the features and carry the
 * field names that the templates in display.h read. Many cases fill them by position, so
 * reordering a struct's fields changes what those cases test. A default RequestContext is enough
 * for the catalogue lookups, and the expected texts are its English ones.
 */
#include "templates/display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Filled as days late, paid, before tracking: {2, true, false} is a period paid two days late.
struct Row {
  long DaysLate = 0;
  bool Paid = false;
  bool PreTracking = false;
};
// In order: paid, unpaid, on time, sum of days late. The percentage reads the third value and the
// average the fourth.
struct Stats {
  long PaidCount, UnpaidCount, OnTimeCount, SumDaysLate;
};
struct Summary {
  int64_t ArrearsCents = 0;
  int32_t BondAmountCents = 0;
  bool BondLodged = false;
  long ChecklistDone = 0, ChecklistTotal = 0, MaintenanceUrgent = 0, MaintenanceHigh = 0;
};
struct Prop {
  std::optional<int16_t> CarparksCovered, CarparksOffstreet, CarparksStreet;
  std::optional<int64_t> CapitalValueCents, LandValueCents, ImprovementValueCents, AnnualRatesCents;
  std::optional<std::string> ValuationDate;
  std::optional<double> LandAreaSqm, FloorAreaSqm;
  std::optional<std::string> TitleNumber, LegalDescription, LandUse, ValuationNumber, TerritorialAuthority,
      EnrichmentSource;
};
// The target record of propertyEnrichData. Postcode has no counterpart in Prop, which lets a test
// check that it stays absent.
struct PData {
  std::optional<int64_t> CapitalValueCents, LandValueCents, ImprovementValueCents, AnnualRatesCents;
  std::optional<runtime::TimePoint> ValuationDate;
  std::optional<double> LandAreaSqm, FloorAreaSqm;
  std::optional<std::string> TitleNumber, LegalDescription, LandUse, ValuationNumber, TerritorialAuthority, Postcode;
  std::string Source;
};

TEST(Display, RentPerPeriod) {
  http::RequestContext ctx;
  // No amount per period recorded: the weekly rent converted, rounded half away from zero.
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, 50000, 0, "weekly"), "$500/wk");
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, 50000, 0, "fortnightly"), "$1,000/fn");
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, 50000, 0, "monthly"), "$2,166.67/mo");
  // The capital letter makes this an unknown frequency, so the weekly amount is shown unconverted.
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, 50000, 0, "Monthly"), "$500/wk");
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, -100, 0, "weekly"), "-");
  // The amount as the landlord set it, whatever its weekly equivalent.
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, 57692, 250000, "monthly"), "$2,500/mo");
  // Twice the weekly 61729 would be 123458, one cent more than the recorded amount, so this fails
  // if the recorded amount is ignored.
  EXPECT_EQ(html::fmtRentDisplayI18n(ctx, 61729, 123457, "fortnightly"), "$1,234.57/fn");
}

TEST(Display, LedgerRowsAndStats) {
  http::RequestContext ctx;
  // Each case runs one row through both helpers, so the row colour and the days-late text are
  // checked on the same data.
  struct Case {
    Row row;
    const char* cls;
    const char* late;
  } cases[] = {
      {{1, true, false}, "", "+1"},         {{2, true, false}, "bg-amber-50", "+2"},
      {{0, false, true}, "opacity-50", ""}, {{0, false, false}, "bg-red-50", ""},
      {{-3, true, false}, "", "3 early"},   {{0, true, false}, "", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html::periodRowClass(c.row), c.cls);
    EXPECT_EQ(html::daysLateStrI18n(ctx, c.row), c.late);
  }
  // 7 of 9 periods is 77.7 percent, truncated to 77. The average below is 4 days over 3 periods,
  // 1.33, shown with one decimal.
  EXPECT_EQ(html::pctOnTimeStr(Stats{6, 3, 7, 4}), "77%");
  EXPECT_EQ(html::avgDaysLateStr(Stats{2, 1, 0, 4}), "1.3");
  EXPECT_EQ(html::pctOnTimeStr(Stats{0, 0, 0, 0}), "-");
  EXPECT_EQ(html::avgDaysLateStr(Stats{0, 0, 0, 0}), "-");
  EXPECT_EQ(html::checklistPct(6, 9), 66);
  EXPECT_EQ(html::checklistPct(10, 9), 100);
  EXPECT_EQ(html::checklistPct(5, 0), 0);
  // The cap works only upwards, so a negative count goes through: -300 / 10 is -30.
  EXPECT_EQ(html::checklistPct(-3, 10), -30);
}

TEST(Display, AttentionBarsAndMarket) {
  // Negative arrears, no bond and a finished checklist raise nothing. The next two cases each
  // change one thing: a bond of 100 that is not lodged, then a checklist at 2 of 3.
  EXPECT_FALSE(html::tenancyNeedsAttention(Summary{-500, 0, false, 3, 3, 0, 0}));
  EXPECT_TRUE(html::tenancyNeedsAttention(Summary{0, 100, false, 3, 3, 0, 0}));
  EXPECT_TRUE(html::tenancyNeedsAttention(Summary{0, 0, false, 2, 3, 0, 0}));
  struct Bar {
    int64_t ReceivedCents, ExpectedCents;
  };
  EXPECT_EQ(html::monthlyBarHeight(Bar{100, 0}), "height: 2px");
  // 1 of 200 is half a percent and truncates to 0, which must still differ from the bar with
  // nothing expected.
  EXPECT_EQ(html::monthlyBarHeight(Bar{1, 200}), "height: 4px");
  EXPECT_EQ(html::monthlyBarHeight(Bar{400, 200}), "height: 100%");
  EXPECT_EQ(html::monthlyBarHeight(Bar{150, 200}), "height: 75%");

  // The pairs sit on both sides of the limits at -5 and -15, with one value far above market and
  // NaN as the last case.
  std::pair<double, const char*> classes[] = {
      {-5, "bg-green-100 text-green-700"}, {-5.1, "bg-amber-100 text-amber-700"}, {-15, "bg-amber-100 text-amber-700"},
      {-15.1, "bg-red-100 text-red-700"},  {30, "bg-green-100 text-green-700"},   {NAN, "bg-amber-100 text-amber-700"}};
  for (auto [d, want] : classes) EXPECT_EQ(html::marketDiffClass(d), want) << d;
  http::RequestContext ctx;
  EXPECT_EQ(html::marketDiffLabelI18n(ctx, 12.6), "13% above market");
  EXPECT_EQ(html::marketDiffLabelI18n(ctx, -8.2), "8% below market");
  // The label follows the sign of the unrounded value, so 0.4 stays "above" although it prints as
  // 0.
  EXPECT_EQ(html::marketDiffLabelI18n(ctx, 0.4), "0% above market");
  EXPECT_EQ(html::marketDiffLabelI18n(ctx, NAN), "At market");
}

TEST(Display, LabelsCarparksAndEnrichData) {
  http::RequestContext ctx;
  // The result equals the stored type in both cases, whether it comes from the catalogue or from
  // the fallback.
  EXPECT_EQ(html::tradieTypeLabel(ctx, "Plumber"), "Plumber");
  EXPECT_EQ(html::tradieTypeLabel(ctx, "Tiler"), "Tiler");
  struct Tmpl {
    std::string Slug, Title, When;
  } viewing{"viewing-request", "Viewing request", "When asked"};
  EXPECT_EQ(html::commTemplateTitle(ctx, viewing), "Viewing request");
  EXPECT_EQ(html::commTemplateWhen(ctx, viewing), "When asked");

  Prop p;
  // CarparksOffstreet is left absent on purpose: 1 + 0 + 2 gives 3.
  p.CarparksCovered = 1;
  p.CarparksStreet = 2;
  EXPECT_EQ(html::totalCarparks(p), 3);

  // A bare nullptr gives the compiler no Property type to deduce, so both arguments are named. The
  // extra parentheses keep the comma between them from splitting the macro's argument.
  EXPECT_FALSE((html::propertyEnrichData<PData, Prop>(nullptr)));
  p.CapitalValueCents = 90000000;
  // February has no 30th, so the copied record must come back without a date while its other
  // values are kept.
  p.ValuationDate = "2023-02-30";
  p.EnrichmentSource = "linz";
  auto d = html::propertyEnrichData<PData>(&p);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->CapitalValueCents, 90000000);
  EXPECT_FALSE(d->ValuationDate);
  EXPECT_EQ(d->Source, "linz");
  EXPECT_FALSE(d->Postcode);
  p.ValuationDate = "2023-07-01";
  d = html::propertyEnrichData<PData>(&p);
  ASSERT_TRUE(d->ValuationDate);
  EXPECT_EQ(d->ValuationDate->time_since_epoch(),
            std::chrono::sys_days{std::chrono::year{2023} / 7 / 1}.time_since_epoch());
}

TEST(Display, Linkify) {
  http::RequestContext ctx;
  EXPECT_EQ(html::linkifyText(ctx, "a <b> & 'c'").str(), "a &lt;b&gt; &amp; &#39;c&#39;");
  // The path also contains "/tenancies/", so the label shows that the more specific rule is tried
  // first. The full stop stays in the link.
  EXPECT_EQ(html::linkifyText(ctx, "Go /app/tenancies/42/overdue-notice.").str(),
            "Go <a href=\"/app/tenancies/42/overdue-notice.\" class=\"text-indigo-600 hover:underline\">Issue overdue "
            "notice</a>");
  EXPECT_EQ(html::linkifyText(ctx, "bare /app/ here").str(), "bare /app/ here");
  // Checks two links in one text, a path that starts in the middle of a word, the fallback label,
  // and a newline that ends a path and is kept.
  EXPECT_EQ(html::linkifyText(ctx, "x/app/t1 and /app/tenancies/9\n").str(),
            "x<a href=\"/app/t1\" class=\"text-indigo-600 hover:underline\">Open</a> and <a href=\"/app/tenancies/9\" "
            "class=\"text-indigo-600 hover:underline\">View tenancy</a>\n");
  // Markup inside a path stays escaped inside the attribute.
  EXPECT_EQ(html::linkifyText(ctx, "/app/\"><script>").str(),
            "<a href=\"/app/&#34;&gt;&lt;script&gt;\" class=\"text-indigo-600 hover:underline\">Open</a>");
}

}  // namespace
