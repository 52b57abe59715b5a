// Address type-ahead, whole requests in process: the cloud over a national list of 2,000,000
// linz_addresses rows on PostgreSQL (its trigram index), and an instance over 50,000 cached rows
// on SQLite. Each case is one text a person types (a prefix that grows, a street, a suburb, a text
// nothing matches); wall and CPU time per request, with their 99th percentiles as counters.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "council/testing/fake_sources.h"
#include "handler/properties/address.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "linz/client.h"
#include "runtime/config.h"
#include "shclient/client.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

namespace {

// What a person types, letter by letter and whole: matched by many rows, by few, by none.
const std::vector<std::string> kTexts = {
    "12 Q",          "12 Que",      "12 Queen", "12 Queen Street",      "12 Queen Street, Kelb", "Kelburn",
    "Tinakori Road", "45 Tinakori", "Aro",      "Zanzibar Hidden Lane",
};

// The rows' parts: number 1-400 on each of 5,000 streets, a street being a road name, a road
// type and a suburb (with its town and authority).
constexpr const char* kRoads =
    "ARRAY['Queen','King','Victoria','Albert','Tinakori','Cuba','Willis','Taranaki','Aro','Kent','Cambridge',"
    "'Adelaide','Rintoul','Constable','Owen','Wallace','Tory','Hopper','Majoribanks','Brougham','Elizabeth',"
    "'Hanson','Riddiford','Mein','Daniell','Waripori','Rata','Kowhai','Totara','Rimu','Matai','Miro','Tawa',"
    "'Karaka','Puriri','Kauri','Nikau','Manuka','Harbour','Beach','Marine','Station','Church','School','Mill',"
    "'High','Park','Hill','Bay','Ridge','Valley','Glen','Forest','River','Lake','Ocean','Summit','Terrace',"
    "'Garden','Orchard']";
constexpr const char* kTypes = "ARRAY['Street','Road','Avenue','Terrace','Crescent','Place','Lane','Drive']";
constexpr const char* kSuburbs =
    "ARRAY['Kelburn','Thorndon','Te Aro','Newtown','Karori','Brooklyn','Island Bay','Miramar','Kilbirnie',"
    "'Hataitai','Northland','Wadestown','Khandallah','Ngaio','Johnsonville','Tawa','Petone','Naenae','Taita',"
    "'Stokes Valley','Ponsonby','Grey Lynn','Parnell','Remuera','Epsom','Mount Eden','Onehunga','Otahuhu',"
    "'Papatoetoe','Manurewa','Takapuna','Devonport','Albany','Henderson','Titirangi','Riccarton','Sydenham',"
    "'Addington','Fendalton','Merivale','Papanui','Hornby','Sumner','Lyttelton','Hillcrest','Frankton',"
    "'Dinsdale','Roslyn','Mosgiel','Caversham','Andersons Bay','Mornington','Havelock North','Taradale',"
    "'Greenmeadows','Onekawa','Marewa','Ahuriri','Te Awa','Westshore','Bayview','Whakatu','Clive','Haumoana',"
    "'Waipukurau','Otane','Akina','Flaxmere','Camberley','Raureka','Mahora','Parkvale','Mayfair','Karamu',"
    "'Puketapu','Tamatea','Pirimai','Poraiti','Jervoistown','Meeanee','Awatoto','Waiohiki','Bridge Pa',"
    "'Pakipaki','Twyford','Longlands','Omahu','Roys Hill','Fernhill','Crownthorpe','Maraekakaho','Kereru',"
    "'Sherenden']";
constexpr const char* kTowns =
    "ARRAY['Wellington','Lower Hutt','Auckland','Christchurch','Hamilton','Dunedin','Napier']";

std::string rowsSelect(int count) {
  // n = 0 .. count-1; street s = n / 400, its road, type and suburb taken round each list.
  return std::string(
             "SELECT n + 1, num || ' ' || road || ', ' || suburb || ', ' || town, num, road, suburb, town, "
             "town || ' City', 174.0 + (n % 1000) / 1000.0, -41.0 - (n % 997) / 1000.0, "
             "CASE WHEN n % 10 = 0 THEN NULL ELSE '6012' END, CASE WHEN n % 10 = 0 THEN NULL ELSE n + 1 END "
             "FROM (SELECT n, CAST(n % 400 + 1 AS TEXT) AS num, "
             "roads[1 + (n / 400) % cardinality(roads)] || ' ' || "
             "types[1 + (n / 400 / cardinality(roads)) % cardinality(types)] AS road, "
             "suburbs[1 + (n / 400) % cardinality(suburbs)] AS suburb, "
             "towns[1 + ((n / 400) % cardinality(suburbs)) % cardinality(towns)] AS town "
             "FROM generate_series(0, ") +
         std::to_string(count - 1) + ") AS n, (SELECT " + kRoads + " AS roads, " + kTypes + " AS types, " + kSuburbs +
         " AS suburbs, " + kTowns + " AS towns) AS lists) AS g";
}

constexpr const char* kInsertColumns =
    "INSERT INTO linz_addresses (address_id, full_address, full_address_number, full_road_name, suburb_locality, "
    "town_city, territorial_authority, gd2000_xcoord, gd2000_ycoord, postcode, dpid) ";

// Times one request; the 99th percentiles of wall and CPU time as counters.
struct Timings {
  std::vector<double> wall, cpu;
  static double threadCPU() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  static double p(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  }
  void report(benchmark::State& state) {
    state.counters["wall_p50_ms"] = p(wall, 0.50);
    state.counters["wall_p99_ms"] = p(wall, 0.99);
    state.counters["cpu_p50_ms"] = p(cpu, 0.50);
    state.counters["cpu_p99_ms"] = p(cpu, 0.99);
  }
};

struct Suggest {
  handler::Handler h;
  runtime::Config cfg;
  Suggest() {
    cfg.AppEnv = "test";
    h.Cfg = &cfg;
  }
  std::string run(const std::string& q) {
    http::Request req;
    http::SetTarget(req, "/app/api/address-suggest?q=" + http::QueryEscape(q));
    req.method = "GET";
    http::Response res;
    handler::UIAddressSuggest(h, req, res);
    if (res.status != 200 || res.body.empty() || res.body[0] != '[')
      throw std::runtime_error("address bench: answer " + std::to_string(res.status) + " " + res.body);
    return res.body;
  }
  void measure(benchmark::State& state, const std::string& q) {
    state.SetLabel(q);
    Timings t;
    size_t found = 0;
    for (auto _ : state) {
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = Timings::threadCPU();
      std::string body = run(q);
      t.cpu.push_back(Timings::threadCPU() - c0);
      t.wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
      found = static_cast<size_t>(std::count(body.begin(), body.end(), '{'));
    }
    t.report(state);
    state.counters["results"] = static_cast<double>(found);
  }
};

// The cloud: 2,000,000 rows on PostgreSQL; a text no row holds goes to the feature service (the
// loopback fake, which knows none), then comes from its cache.
struct Cloud : Suggest {
  addrfake::FakeSources fake;
  std::unique_ptr<store::PostgresStore> pg;
  Cloud() {
    pg = pgtest::OpenWithTwoOwners("addrbench", "aaaaaaaa-0000-4000-8000-000000000001",
                                   "bbbbbbbb-0000-4000-8000-000000000002", nullptr);
    h.DB = pg.get();
    // Loaded as a bulk load is: the indexes dropped, the rows copied, the same indexes built again.
    std::vector<std::string> defs;
    auto rows = pg->QueryNoRLS(
        "SELECT indexname, indexdef FROM pg_indexes WHERE tablename = 'linz_addresses' AND indexname NOT LIKE '%pkey'");
    std::vector<std::string> names;
    while (rows.Next()) {
      std::string name, def;
      rows.Scan(name, def);
      names.push_back(name);
      defs.push_back(def);
    }
    if (std::find_if(defs.begin(), defs.end(),
                     [](const std::string& d) { return d.find("gin_trgm_ops") != std::string::npos; }) == defs.end())
      throw std::runtime_error("address bench: no trigram index on linz_addresses");
    for (const auto& n : names) pg->ExecNoRLS("DROP INDEX " + n);
    pg->ExecNoRLS(std::string(kInsertColumns) + rowsSelect(2000000));
    pg->WithAdmin([&](store::Querier& q) {
      q.Exec("SET LOCAL maintenance_work_mem = '256MB'");
      for (const auto& d : defs) q.Exec(d);
    });
    pg->ExecNoRLS("ANALYZE linz_addresses");
    linz::Settings ls;
    ls.APIKey = "key";
    ls.RootURL = fake.linzRoot();
    h.Linz = std::make_shared<linz::Client>(ls);
  }
};

// The instance: 50,000 cached rows on SQLite, not linked (the local copy alone answers).
struct Instance : Suggest {
  storetest::TestDB t;
  Instance() {
    h.DB = &t.db();
    auto c = std::make_shared<shclient::Client>();
    c->BaseURL = "http://127.0.0.1:9";
    c->MachineKey = std::string(64, 'k');
    c->DB = h.DB;
    c->IsLinked = [] { return false; };
    h.EnrichClient = c;
    // SQLite has no generate_series or arrays: the same rows, built in C++ and inserted in one write.
    static const std::vector<std::string> roads = {"Queen",  "King",     "Victoria", "Albert", "Tinakori",  "Cuba",
                                                   "Willis", "Taranaki", "Aro",      "Kent",   "Cambridge", "Adelaide"};
    static const std::vector<std::string> types = {"Street",   "Road",  "Avenue", "Terrace",
                                                   "Crescent", "Place", "Lane",   "Drive"};
    static const std::vector<std::string> suburbs = {"Kelburn",   "Thorndon",   "Te Aro",    "Newtown",   "Karori",
                                                     "Brooklyn",  "Island Bay", "Miramar",   "Kilbirnie", "Hataitai",
                                                     "Northland", "Wadestown",  "Khandallah"};
    t.db().WithAdmin([&](store::Querier& q) {
      for (int n = 0; n < 50000; ++n) {
        const int s = n / 400;
        const std::string num = std::to_string(n % 400 + 1);
        const std::string road = roads[s % roads.size()] + " " + types[(s / roads.size()) % types.size()];
        const std::string suburb = suburbs[s % suburbs.size()];
        q.Exec(
            "INSERT INTO linz_addresses (address_id, full_address, full_road_name, suburb_locality, town_city, "
            "territorial_authority, gd2000_xcoord, gd2000_ycoord, postcode, dpid) "
            "VALUES ($1, $2, $3, $4, 'Wellington', 'Wellington City', 174.7, -41.3, '6012', $1)",
            {static_cast<std::int64_t>(n + 1), num + " " + road + ", " + suburb + ", Wellington", num + " " + road,
             suburb});
      }
    });
    t->ExecNoRLS("ANALYZE");
  }
};

Cloud& cloud() {
  static Cloud c;
  return c;
}
Instance& instance() {
  static Instance i;
  return i;
}

void BM_SuggestPostgres2M(benchmark::State& state) {
  if (pgtest::AdminURL().empty()) {
    state.SkipWithError("no PostgreSQL cluster (TB_TEST_PG_URL_FILE): run through bench/run");
    return;
  }
  cloud().measure(state, kTexts[static_cast<size_t>(state.range(0))]);
}

void BM_SuggestInstance50k(benchmark::State& state) {
  instance().measure(state, kTexts[static_cast<size_t>(state.range(0))]);
}

void texts(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < kTexts.size(); ++i) b->Arg(static_cast<int>(i));
}

BENCHMARK(BM_SuggestPostgres2M)->Apply(texts)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SuggestInstance50k)->Apply(texts)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
