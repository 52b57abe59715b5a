// The directory's built-in city table: eight New Zealand cities with their fee texts, a short
// list of (fictional) management firms each, and an article per city. Fixed content of ours.
#include <cmath>

#include <fmt/format.h>

#include "handler/public/pm_directory.h"

namespace handler {
namespace {

// What one city's article is written from.
struct ArticleFacts {
  // Word for the place in the headings and sentences, not always the city's name: the Napier /
  // Hastings entry passes "Hawke's Bay". It goes into the markup unescaped, so write it as HTML
  // text.
  std::string region;     // the word in the headings
  // Counted for 52 weeks in the yearly rent, with no allowance for weeks the house stands empty.
  int weeklyRent;         // a typical weekly rent in the region, dollars
  // A percentage, not a fraction: 8 means 8%. The opening sentence prints it without decimals,
  // while the sums use it in full, so 8.5 still counts as 8.5 in the dollar figures.
  double pct;             // the headline management fee, percent before GST
  // Becomes a paragraph of its own, after the costs and before the five questions.
  std::string market;     // one sentence on the local market
  // Stands inside the fifth question, between the question itself and a sentence starting "Ask
  // how", so it has to be a complete sentence with its own full stop.
  std::string screening;  // one sentence of local advice on tenant screening
};

// Rounds to the nearest whole dollar before any comma is set, so a carry cannot upset the
// grouping: 3109.6 becomes 3110 and then "$3,110". A minus sign would be counted as a digit below,
// so the amount must not be negative; the sums in article are positive.
std::string dollars(double v) {
  long long n = std::llround(v);
  std::string digits = std::to_string(n), out;
  // A comma goes before a digit when the number of digits still to write is a multiple of three.
  // For "3110" that is at i = 1, with three left. The test on i keeps a comma from leading a
  // figure such as "276", where three are left at the very start.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return "$" + out;
}

// Four sections, each under an h2: the yearly cost worked through, five questions, switching
// managers, and managing the rental oneself.
std::string article(const ArticleFacts& f) {
  // Rent for a full year, the base of the percentage fee. Auckland's 650 a week gives 33,800.
  const double year = f.weeklyRent * 52.0;
  // The factor 1.15 adds GST at 15% to the fee, since pct is quoted before GST. For Auckland
  // 33,800 at 8% is 2,704, and with GST 3,109.60.
  const double mgmt = year * f.pct / 100.0 * 1.15;
  // One week's rent plus GST, counted once, as if one new tenant were placed in the year.
  const double letting = f.weeklyRent * 1.15;
  // Four visits at $60 plus GST make $276. The $60 lies inside the "$50 to $75" written out in the
  // text below, and the four is written there in words, so change them together.
  const double inspections = 4 * 60 * 1.15;
  // Ten percent of $2,000 of repairs, with no GST added here. Both numbers are also typed into the
  // sentence that shows the result, which will not follow a change made on this line.
  const double markup = 2000 * 0.10;
  // Added up from the unrounded parts. For Auckland 3,109.60 + 747.50 + 276 + 200 is 4,333.10,
  // shown as $4,333. Each part is rounded separately when printed, so the printed parts can differ
  // slightly from the printed total.
  const double total = mgmt + letting + inspections + markup;
  std::string s;
  // The markup is gathered in one string and the region goes in as it stands, as nothing in this
  // function escapes HTML. That suits text from the table below; text from elsewhere would have to
  // be escaped first.
  s += fmt::format("<h2>What {} property management actually costs</h2>", f.region);
  s += fmt::format(
      "<p>The headline figure most managers quote is a percentage of the rent collected, and in {} that is commonly "
      "around {:.0f}% plus GST. On a typical rent of {} a week that is {} a year on its own. The headline rarely tells "
      "the whole story, so it pays to add up everything a year of management really costs.</p>",
      f.region, f.pct, dollars(f.weeklyRent), dollars(mgmt));
  // The arguments are matched to the braces by position: letting, inspections, mark-up, region,
  // total. Four of the five are ready-made strings from dollars, so swapping two of them would
  // still compile and format.
  s += fmt::format(
      "<p>A letting fee of about one week's rent plus GST ({}) is charged each time a new tenant moves in. Routine "
      "inspections often cost $50 to $75 each, so four a year add about {}. Many managers also add a mark-up of around "
      "10% to maintenance invoices; on $2,000 of repairs that is another {}. Put together, a single {} rental can cost "
      "roughly <strong>{}</strong> a year to have managed, before any advertising, tribunal or key-cutting charges.</p>",
      dollars(letting), dollars(inspections), dollars(markup), f.region, dollars(total));
  // The market sentence closes the section on costs; the next heading starts a new one.
  s += fmt::format("<p>{}</p>", f.market);
  // Opens the ordered list that the "</ol>" after the fifth question closes. A question added
  // later belongs between the two.
  s += "<h2>Five questions to ask before you sign</h2><ol>";
  s += "<li><strong>What exactly does the letting fee cover?</strong> Ask whether advertising, viewings, reference "
       "checks and the tenancy agreement are included, or charged on top.</li>";
  s += "<li><strong>Do you add a mark-up to maintenance?</strong> A percentage on every trade invoice adds up quickly; "
       "ask to see the tradesperson's own invoice as well as the manager's.</li>";
  s += fmt::format(
      "<li><strong>How many properties does each manager look after?</strong> A manager with more than 150 tenancies "
      "in {} will struggle to answer quickly; ask who covers when your manager is away.</li>",
      f.region);
  s += "<li><strong>How do you handle rent arrears?</strong> Ask how many days pass before a tenant is contacted, when "
       "a 14-day notice to remedy goes out and who prepares a tribunal application.</li>";
  // The screening sentence comes first in the braces, and the literal after it supplies the space
  // and the general advice.
  s += fmt::format(
      "<li><strong>How do you screen tenants and keep up with Healthy Homes?</strong> {} Ask how "
      "compliance is recorded, and what notice period ends the management agreement.</li>",
      f.screening);
  s += "</ol>";
  s += fmt::format("<h2>How to switch property managers in {}</h2>", f.region);
  s += "<p>Read your management agreement for its notice period (often 30 to 90 days) and give the outgoing manager "
       "written notice. Before the change takes effect, give the tenant written notice of the new contact and payment "
       "details, as section 47 of the Residential Tenancies Act requires of any change of landlord's agent. The bond "
       "stays lodged with Tenancy Services; only the contact details on it change.</p>";
  s += "<p>Ask the outgoing manager for the full tenant file: the signed tenancy agreement, the bond lodgement, "
       "inspection reports with photos, the rent ledger, maintenance records and any Healthy Homes statements. A "
       "clean handover keeps the tenancy undisturbed.</p>";
  s += fmt::format("<h2>Manage your {} rental yourself</h2>", f.region);
  s += "<p>Many landlords with one or a few rentals manage them directly. TallowBrook tracks rent through open "
       "banking, lodges bonds, schedules inspections, alerts you before Healthy Homes deadlines and prepares the "
       "tribunal paperwork when a tenancy goes wrong.</p>";
  // The double quotes of the attributes are escaped for C++, and the arrow is an HTML entity, so
  // the source stays plain ASCII here.
  s += fmt::format(
      "<p><a href=\"/nz/\" class=\"inline-block rounded-lg bg-indigo-700 px-4 py-2 text-sm font-semibold text-white "
      "no-underline hover:bg-indigo-800\">Start managing your {} rental yourself &rarr;</a></p>",
      f.region);
  return s;
}

// Fills the firm by position, so the order must follow the fields of html::PMPublicCompany. The
// three strings between city and description stay empty, and no e-mail address is given for a
// firm. curatedRecipient in pm_directory.cpp therefore sends enquiries about these firms to the
// configured SMTPTo.
html::PMPublicCompany co(std::string name, std::string suburb, std::string city, std::string description) {
  return {std::move(name), std::move(suburb), std::move(city), "", "", "", std::move(description)};
}

// Each entry is filled by position: name, slug, firms, description, article, fee range, letting
// fee. The slug is what a city page's URL segment and the city_slug column of the profiles are
// compared with, so it must be unique, and changing one breaks the link to both. The order of the
// entries is the order in which the pages receive the cities.
std::vector<PMCity> buildCities() {
  std::vector<PMCity> c;
  // The fee range stands twice, in the description and again as the short text after the article,
  // and the two have to agree. The article's 8% lies within that 7-10%. The rent of 650 leads to a
  // yearly cost of $4,333.
  c.push_back(
      {"Auckland",
       "auckland",
       {co("Harbour PM", "Ponsonby", "Auckland",
           "A small team looking after inner-city apartments and villas, with weekly arrears checks."),
        co("Kauri Gate Rentals", "Takapuna", "Auckland",
           "North Shore family homes managed end to end, from tenant selection to Healthy Homes upgrades."),
        co("Puriri Lane Property Care", "Mount Albert", "Auckland",
           "Central isthmus rentals with quarterly photo inspections and a named manager for every owner."),
        co("Westbridge Lettings", "Henderson", "Auckland",
           "West Auckland houses and units, with local tradespeople on call and same-week repairs."),
        co("Manukau Key Management", "Manukau", "Auckland",
           "South Auckland portfolios of every size, with multilingual staff and careful tenant screening."),
        co("Ridgeline Rental Partners", "Remuera", "Auckland",
           "Executive homes in the eastern suburbs, furnished lets and relocation tenancies a speciality."),
        co("Bluestone Tenancy Services", "CBD", "Auckland",
           "City apartments and body-corporate buildings, with owner statements on the first of each month."),
        co("Tidewater Homes PM", "Howick", "Auckland",
           "East Auckland rentals looked after by a family firm that answers owners' calls the same day.")},
       "Property management fees in Auckland typically range from 7-10% of weekly rent plus GST, plus a letting fee "
       "of 1-2 weeks rent when a new tenant is placed. Self-managing landlords save an average of $8,000-15,000 per "
       "year on a standard Auckland rental portfolio.",
       article({"Auckland", 650, 8,
                "Auckland's rental market is the country's largest, with wide gaps between suburbs: a manager who "
                "knows the streets around your property will set the rent and find tenants faster.",
                "Auckland's volume of applicants makes thorough reference and credit checks essential."}),
       "7-10% + GST",
       "1-2 weeks rent"});
  // The article's 8.5% on 600 a week gives 31,200 x 0.085 x 1.15 = 3,049.80 for management. With
  // 690 for letting, 276 and 200 the article states $4,216 a year.
  c.push_back(
      {"Wellington",
       "wellington",
       {co("Capital Keys PM", "CBD", "Wellington",
           "Apartments and townhouses near the waterfront, with evening viewings for working tenants."),
        co("Windy Point Rentals", "Karori", "Wellington",
           "Family homes in the western suburbs, managed with a focus on warm, dry and compliant houses."),
        co("Kelburn Student Lets", "Kelburn", "Wellington",
           "Flats for university students, with joint tenancy agreements and careful bond handling."),
        co("Aro Street Property Care", "Aro Valley", "Wellington",
           "Character villas in the inner suburbs, looked after by a small team that knows the hills."),
        co("Petone Tenancy Co", "Petone", "Wellington",
           "Houses across the Hutt Valley and harbour bays, with tradespeople who live close by.")},
       "Property management fees in Wellington typically range from 8-10% of weekly rent plus GST. Letting fees are "
       "generally 1-2 weeks rent. Wellington's competitive rental market and high tenant demand make professional "
       "management attractive for landlords who own property in the CBD or student areas like Kelburn.",
       article({"Wellington", 600, 8.5,
                "Wellington's older housing stock means insulation, heating and ventilation upgrades are common "
                "items on a manager's list; ask how they plan and price that work.",
                "In Wellington's student areas, ask how joint tenancies and guarantors are handled."}),
       "8-10% + GST",
       "1-2 weeks rent"});
  // Rent of 540 at 7.5% gives 2,421.90 for management with GST and 621 for letting, so the
  // article's total is $3,519. The 7.5 lies inside the 7-9% range given twice in this entry.
  c.push_back(
      {"Christchurch",
       "christchurch",
       {co("Avon Loop Rentals", "Richmond", "Christchurch",
           "Rebuilt and newer homes along the river, with photo inspections shared online after each visit."),
        co("Port Hills Property Care", "Cashmere", "Christchurch",
           "Hillside family homes managed with a clear maintenance plan agreed with each owner every year."),
        co("Rolleston Rentals Co", "Rolleston", "Christchurch",
           "New-build rentals in the Selwyn district, from first tenant placement to warranty repairs."),
        co("Halswell Home Lettings", "Halswell", "Christchurch",
           "Southwest subdivisions looked after by a local team with fast turnaround between tenancies."),
        co("Garden City Tenancies", "CBD", "Christchurch",
           "Central city townhouses and apartments, with owner reports sent on the first of each month.")},
       "Property management fees in Christchurch typically range from 7-9% of weekly rent plus GST. Post-earthquake "
       "rebuild has driven strong investor activity in Christchurch, and professional management is widely used due "
       "to the large portfolio of newer builds in areas like Rolleston and Halswell.",
       article({"Christchurch", 540, 7.5,
                "Christchurch's many newer builds keep maintenance costs down, so compare how much of a manager's "
                "fee goes on work your property may not need.",
                "Ask how the manager checks references when many applicants have just moved to the city."}),
       "7-9% + GST",
       "1-2 weeks rent"});
  // Same percentage as Christchurch on a rent of 520: management comes to 2,332.20, letting to 598
  // and the article's total to $3,406.
  c.push_back(
      {"Hamilton",
       "hamilton",
       {co("Waikato Riverside PM", "Hamilton East", "Hamilton",
           "Homes close to the university and the river, with a calm approach to student tenancies."),
        co("Hillcrest Student Rentals", "Hillcrest", "Hamilton",
           "Shared houses for students and young professionals, with clear rules on flatmate changes."),
        co("Rototuna Property Care", "Rototuna", "Hamilton",
           "Newer family homes in the north, managed with routine inspections and prompt repairs."),
        co("Frankton Lettings", "Frankton", "Hamilton",
           "Affordable houses and units in the west, with careful screening and steady long tenancies.")},
       "Property management fees in Hamilton typically range from 7-9% of weekly rent plus GST. Hamilton's growing "
       "population and university-driven rental demand have made it a popular investment city, with professional "
       "managers helping landlords navigate the student rental market.",
       article({"Hamilton", 520, 7.5,
                "Hamilton's growth has brought many first-time investors; a manager's local rent figures help "
                "avoid both vacancies and under-charging.",
                "For student lets, ask how the manager handles guarantors and changes of flatmate."}),
       "7-9% + GST",
       "1-2 weeks rent"});
  // Same rent as Wellington but 8% instead of 8.5%: management falls to 2,870.40 and the article's
  // total to $4,036, which shows how far half a percent moves the result.
  c.push_back(
      {"Tauranga",
       "tauranga",
       {co("Mount Surf Rentals", "Mount Maunganui", "Tauranga",
           "Beachside homes and apartments, with long-term tenancies preferred over short holiday lets."),
        co("Papamoa Beach Property Care", "Papamoa", "Tauranga",
           "Newer family homes along the coast, looked after by a team that lives in the area."),
        co("Bethlehem Tenancy Co", "Bethlehem", "Tauranga",
           "Western Bay rentals with photo inspections and quarterly owner reports by e-mail."),
        co("Harbourside Bay PM", "CBD", "Tauranga",
           "City-centre apartments and townhouses, with evening viewings and careful tenant checks.")},
       "Property management fees in Tauranga typically range from 7-9% of weekly rent plus GST. Tauranga has been one "
       "of New Zealand's fastest-growing cities, with strong investor activity in Papamoa and Mount Maunganui. Letting "
       "fees of 1-2 weeks rent apply when placing new tenants.",
       article({"Tauranga", 600, 8,
                "Tauranga's coastal suburbs attract both families and retirees; a manager who knows which streets "
                "suit which tenants keeps vacancies short.",
                "Ask how the manager separates long-term tenancies from holiday-let enquiries."}),
       "7-9% + GST",
       "1-2 weeks rent"});
  // The lowest rent of the table, 480, at 8.5%: management 2,439.84, letting 552, and $3,468 in
  // total.
  c.push_back(
      {"Dunedin",
       "dunedin",
       {co("Octagon Property Care", "CBD", "Dunedin",
           "City apartments and older villas, with heating and insulation upgrades planned with each owner."),
        co("North East Valley Lets", "North East Valley", "Dunedin",
           "Family homes and flats in the valley, with a small team that answers the phone in person."),
        co("Castle Street Student Rentals", "North Dunedin", "Dunedin",
           "Student flats near the university, with joint agreements and a fixed start of year handover."),
        co("Peninsula Home Management", "Andersons Bay", "Dunedin",
           "Houses around the harbour and peninsula, with regular inspections and trusted local trades.")},
       "Property management fees in Dunedin typically range from 8-10% of weekly rent plus GST. Dunedin's large student "
       "population creates consistent rental demand, and many investors use professional managers to handle the high "
       "tenancy turnover that comes with student accommodation near the university.",
       article({"Dunedin", 480, 8.5,
                "Dunedin's student calendar means many tenancies start in the same few weeks each year; ask how a "
                "manager handles that rush.",
                "For student flats, ask how the manager checks each flatmate and who signs as guarantor."}),
       "8-10% + GST",
       "1-2 weeks rent"});
  // One entry for two cities, so three names are in play: the display name with a slash, the slug
  // with a hyphen, and "Hawke's Bay" as the word in the article. Each firm names its own city,
  // Napier or Hastings. Rent of 520 at 8.5% gives a total of $3,717.
  c.push_back(
      {"Napier / Hastings",
       "napier-hastings",
       {co("Marine Parade Rentals", "Ahuriri", "Napier",
           "Napier homes and apartments near the sea, with detailed entry reports and photo inspections."),
        co("Havelock Hills Property Care", "Havelock North", "Hastings",
           "Family homes in the villages and orchards around Hastings, managed by a long-standing local team."),
        co("Taradale Tenancy Co", "Taradale", "Napier",
           "Suburban houses and units, with steady long-term tenants and clear monthly owner statements.")},
       "Property management fees in Napier and Hastings typically range from 8-10% of weekly rent plus GST. The Hawke's "
       "Bay region has seen significant investor interest, particularly in newer Hastings subdivisions, with "
       "professional management common among out-of-region investors.",
       article(
           {"Hawke's Bay", 520, 8.5,
            "Many Hawke's Bay rentals belong to owners who live elsewhere, so ask how often you will hear from "
            "your manager and in what form.",
            "Seasonal workers move through the region each year; ask how the manager checks short work histories."}),
       "8-10% + GST",
       "1-2 weeks rent"});
  // Rent of 540 as in Christchurch but at 8.5%, so management is 2,744.82 rather than 2,421.90 and
  // the total $3,842.
  c.push_back(
      {"Nelson",
       "nelson",
       {co("Tahunanui Rentals", "Tahunanui", "Nelson",
           "Homes near the beach and the airport, managed with careful screening and quick repairs."),
        co("Maitai Valley Property Care", "The Wood", "Nelson",
           "Character homes close to the city, looked after by a small team that knows each property."),
        co("Stoke Tenancy Co", "Stoke", "Nelson",
           "Family homes and units in the south of the city, with regular inspections and clear reports.")},
       "Property management fees in Nelson typically range from 8-10% of weekly rent plus GST. Nelson's lifestyle appeal "
       "and limited rental supply keep vacancy rates low, making it an attractive market for landlords. Professional "
       "managers handle tenant screening and compliance with the Residential Tenancies Act.",
       article({"Nelson", 540, 8.5,
                "Nelson's limited supply keeps vacancies short, so a manager's value lies more in screening and "
                "upkeep than in finding tenants.",
                "With many applicants for each home, ask how the manager chooses fairly and records why."}),
       "8-10% + GST",
       "1-2 weeks rent"});
  return c;
}

}  // namespace

// Hands out a reference to one table that lives until the program ends. pmCityBySlug returns
// pointers into it and UIPMDirectory turns such a pointer back into an index, so this must stay
// the same vector on each call: returning a copy would leave those pointers dangling.
const std::vector<PMCity>& pmCities() {
  // Built on the first call; C++ makes simultaneous first calls wait for that one construction.
  // Being const, the table can then be read by several requests at once without a lock.
  static const std::vector<PMCity> cities = buildCities();
  return cities;
}

}  // namespace handler
