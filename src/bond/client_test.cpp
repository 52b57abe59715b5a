// The bond client against the loopback fake: amounts in their shortest form, the records' member
// order and omissions, the accepted answer statuses of each operation, the headers, the grants.
#include "bond/client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bond/testing/fake_bond.h"

namespace {

using bondfake::FakeBond;

// The rows cover whole dollars, one and two decimals, zero and amounts under a dollar: 95050 is
// 950 dollars and 50 cents, and dropping the trailing zero gives "950.5".
TEST(BondMoney, ShortestDollarForm) {
  // 1 and 10 differ just in where the zero stands: "0.01" must keep it, while "0.10" loses it and
  // becomes "0.1". The last row is too large for 32 bits and must still come out in plain digits,
  // without an exponent.
  const std::pair<std::int64_t, std::string> cases[] = {{190000, "1900"},   {95050, "950.5"},
                                                        {12345, "123.45"},  {0, "0"},
                                                        {1, "0.01"},        {39950, "399.5"},
                                                        {150050, "1500.5"}, {47500, "475"},
                                                        {10, "0.1"},        {99999999999, "999999999.99"}};
  for (const auto& [cents, text] : cases) EXPECT_EQ(bond::DollarsJSON(cents), text) << cents;
}

// The lodgement shared by the record test and the operation test. The records are filled by
// position, so swapping two neighbouring string members in client.h would still compile and put
// the values under the wrong names.
bond::LodgementRequest sample() {
  bond::LodgementRequest r;
  r.LandlordID = "LNL-00287094";
  // The leading 0 and the empty second address line are there to be left out of the JSON.
  r.TenancyAddress = {0, "12 Rata Street", "", "Wellington", "6011", "New Zealand", "House/Townhouse", 3};
  r.Tenancy = bond::LodgeTenancy{"2025-03-01", 47500};
  // The closing {} is an absent PhysicalAddress, so no such member may appear for this tenant.
  r.Tenants.push_back(
      {"Ana", "Roa", "1990-04-02", "ana@example.test", "021555123", "Individual", "Email", "2025-03-01", {}});
  r.Bond = {190000, 0, "General Bond"};
  // The general payment of 190000 plus a pet payment of 0 makes the total of 190000. The zero pet
  // amount and the empty DdAuthID are both omitted, whereas the total is written even though it
  // repeats the general amount.
  r.Payment = {"Direct Credit", "Individual", "TB-3fa85f64", 190000, 0, 190000, ""};
  return r;
}

// The first comparison is on the raw text because order matters: nlohmann::json sorts object
// members by name, so a parsed copy could not show the order in which they were written.
TEST(BondRecords, MemberOrderAndOmissions) {
  EXPECT_EQ(
      bond::LodgementsJSON({sample()}),
      R"([{"landlordId":"LNL-00287094","tenancyAddress":{"addressLine1":"12 Rata Street","addressCity":"Wellington",)"
      R"("addressPostcode":"6011","addressCountryId":"New Zealand","dwellingType":"House/Townhouse","numberOfBedrooms":3},)"
      R"("tenancy":{"tenancyStartDate":"2025-03-01","weeklyRent":475},"tenants":[{"firstName":"Ana","lastName":"Roa",)"
      R"("dateOfBirth":"1990-04-02","emailAddress":"ana@example.test","contactPhone":"021555123","tenantType":"Individual",)"
      R"("contactPreference":"Email","effectiveFrom":"2025-03-01"}],"bond":{"totalGeneralBondAmount":1900,"bondType":"General Bond"},)"
      R"("payment":{"paymentMethodId":"Direct Credit","paymentType":"Individual","statementReference":"TB-3fa85f64",)"
      R"("expectedGeneralPaymentAmount":1900,"totalExpectedPaymentAmount":1900}}])");
  // The second record turns the choices round: members written above are now empty or absent, and
  // DdAuthID, omitted above, is set. Parsing is enough here, since just presence and values are
  // checked.
  auto bare = sample();
  bare.Tenancy.reset();
  // Zero bedrooms is a real value and must be written as 0, unlike a zero AddressDPID, which means
  // there is none.
  bare.TenancyAddress.NumberOfBedrooms = 0;
  bare.TenancyAddress.AddressPostcode = "";
  bare.Payment.DdAuthID = "DD123";
  auto j = nlohmann::json::parse(bond::LodgementsJSON({bare}))[0];
  EXPECT_FALSE(j.contains("tenancy"));
  EXPECT_EQ(j["tenancyAddress"]["numberOfBedrooms"], 0);
  EXPECT_FALSE(j["tenancyAddress"].contains("addressPostcode"));
  EXPECT_EQ(j["payment"]["ddAuthId"], "DD123");

  bond::RegistrationRequest reg;
  // An empty LandlordID, a zero DPID, an empty second line and an empty postcode must all vanish,
  // while the address object itself stays.
  reg.Landlord = {"",           "Lee Landlord",  "lee@example.test",
                  "0000000000", "Private Owner", {0, "Not provided", "", "Auckland", "", "New Zealand"}};
  reg.LandlordContact = {"Lee", "Landlord", "lee@example.test"};
  EXPECT_EQ(
      bond::RegistrationJSON(reg),
      R"({"landlord":{"landlordName":"Lee Landlord","emailAddress":"lee@example.test","contactPhone":"0000000000",)"
      R"("landlordTypeId":"Private Owner","physicalAddress":{"addressLine1":"Not provided","addressCity":"Auckland",)"
      R"("addressCountryId":"New Zealand"}},"landlordContact":{"firstName":"Lee","lastName":"Landlord","emailAddress":"lee@example.test"}})");

  // Each side of the split is converted by itself: 150050 gives 1500.5 and 39950 gives 399.5. The
  // trailing {} leaves the pet bond out altogether.
  bond::RefundRequest refund{"1234567", "LNL-00287094", bond::RefundSplit{150050, 39950}, {}};
  EXPECT_EQ(
      bond::RefundJSON(refund),
      R"({"bondNumber":"1234567","landlordId":"LNL-00287094","generalBondRefund":{"landlordAmount":1500.5,"tenantAmount":399.5}})");
}

// A fake service together with a user token obtained from it through the whole code grant, so that
// the token is one the fake's API accepts.
struct Connected {
  FakeBond fake;
  std::string token;
  Connected() {
    bond::AppCredentials app{fake.tokenURL(), "bond-client", "bond-secret"};
    // The redirect URI is percent-encoded because it travels inside another query; the fake
    // decodes it before appending its own parameters.
    std::string loc =
        fake.authorize(fake.authorizeURL() + "?client_id=bond-client&p=b2c_1a_api_consent_susi&redirect_uri=" +
                       "https%3A%2F%2Fexample.test%2Fcallback%2Fbond&state=s1");
    // The fake puts the code last, as in "...?state=s1&code=code-1", so everything after the five
    // characters of "code=" is the code.
    auto code = loc.substr(loc.find("code=") + 5);
    token = bond::ExchangeCode(app, code, "https://example.test/callback/bond").AccessToken;
  }
  std::unique_ptr<bond::Client> client(bool sandbox = true) {
    return bond::NewClient(bond::BaseURL(fake.origin(), sandbox), "bond-key", token);
  }
};

// Scripted answers are used up one per call, so each script line belongs to the next call on that
// endpoint; reordering the calls would pair them with the wrong answers.
TEST(BondClient, OperationsHeadersAndStatuses) {
  Connected c;
  auto client = c.client();
  // Nothing is scripted yet, so this is the fake's own 202 with its first lodgement number.
  EXPECT_EQ(client->Lodge({sample()}).SubmissionID, "SUB-1");
  auto lodged = c.fake.requests("/lodgements");
  ASSERT_EQ(lodged.size(), 1u);
  EXPECT_EQ(lodged[0].path, "/sandbox/tenancy-services/tenancy-bond/v3/lodgements");
  EXPECT_EQ(lodged[0].authorization, "Bearer " + c.token);
  EXPECT_EQ(lodged[0].subscriptionKey, "bond-key");
  EXPECT_TRUE(lodged[0].contentType.starts_with("multipart/form-data; boundary=")) << lodged[0].contentType;
  // The fake takes the field out of the multipart form, which shows that the JSON arrives byte for
  // byte as LodgementsJSON wrote it.
  EXPECT_EQ(lodged[0].lodgements, bond::LodgementsJSON({sample()}));

  // A lodgement answered 201 fails with the service's body; a registration or refund so answered succeeds.
  c.fake.script("lodgements", 201, R"({"submissionId":"X"})");
  try {
    client->Lodge({sample()});
    ADD_FAILURE() << "201 accepted";
  } catch (const bond::Error& e) {
    EXPECT_STREQ(e.what(), R"(lodgement returned 201: {"submissionId":"X"})");
  }
  c.fake.script("registration", 201, R"({"submissionId":"REG-9"})");
  // The fake does not look into registration or refund bodies, so empty records are enough to test
  // how statuses are handled.
  EXPECT_EQ(client->Register({}).SubmissionID, "REG-9");
  c.fake.script("refunds", 200, R"({"other":1})");
  // An accepted answer without a submissionId is a success with an empty ID, not an error.
  EXPECT_EQ(client->Refund({"1", "LNL-1", bond::RefundSplit{1, 2}, {}}).SubmissionID, "");
  c.fake.script("refunds", 400, R"({"message":"bad"})");
  EXPECT_THROW(client->Refund({}), bond::Error);
  c.fake.script("refunds", 200, "not json");
  // The status is accepted here, so the failure has to come from reading the body, as the "decode:
  // " prefix shows.
  try {
    client->Refund({});
    ADD_FAILURE();
  } catch (const bond::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("decode: ")) << e.what();
  }

  // Status: 200 only, the number escaped as one path segment.
  c.fake.script(
      "status", 200,
      R"({"lodgementRequestNumber":"LDG-1","statusCode":"Lodged","bond":{"bondNumber":"1234567"},)"
      R"("payment":{"statementReference":"TB-3fa85f64"},"tenancyAddress":{"addressLine1":"12 Rata Street"},"x":1})");
  // The answer nests the bond, payment and address members in objects, and the client flattens
  // them into one record. The unknown "x" must not disturb it.
  auto st = client->GetLodgement("LDG-00161068", "LNL-00287094");
  EXPECT_EQ(st.StatusCode, "Lodged");
  EXPECT_EQ(st.BondNumber, "1234567");
  EXPECT_EQ(st.StatementReference, "TB-3fa85f64");
  EXPECT_EQ(st.AddressLine1, "12 Rata Street");
  auto get = c.fake.requests("/LDG-00161068");
  ASSERT_EQ(get.size(), 1u);
  EXPECT_EQ(get[0].query, "landlordNumber=LNL-00287094");
  // 202 is good for a lodgement but not for a status query.
  c.fake.script("status", 202, "{}");
  try {
    client->GetLodgement("LDG-1", "LNL-1");
    ADD_FAILURE();
  } catch (const bond::Error& e) {
    EXPECT_STREQ(e.what(), "API returned 202: {}");
  }

  // Production goes to the gateway stage; an unknown token is refused by the service.
  c.client(false)->Refund({});
  // Earlier refunds went to the sandbox stage and are still in the log, hence the last entry.
  EXPECT_EQ(c.fake.requests("/refunds").back().path, "/gateway/tenancy-services/tenancy-bond/v3/refunds");
  EXPECT_THROW(bond::NewClient(bond::BaseURL(c.fake.origin(), true), "bond-key", "nope")->Refund({}), bond::Error);
  // Nothing listening.
  EXPECT_THROW(bond::NewClient("http://127.0.0.1:1", "k", "t")->Refund({}), bond::Error);
}

// The fake numbers codes and token pairs from one counter, so here the code is code-1, the first
// pair ends in 2 and the refreshed pair in 3.
TEST(BondGrants, CodeRefreshAndTwoLegged) {
  FakeBond fake;
  bond::AppCredentials app{fake.tokenURL(), "bond-client", "bond-secret"};
  try {
    bond::ExchangeCode(app, "never-issued", "https://example.test/callback/bond");
    ADD_FAILURE();
  } catch (const bond::Error& e) {
    EXPECT_STREQ(e.what(), R"(MBIE returned 400: {"error":"invalid_grant"})");
  }
  auto loc =
      fake.authorize(fake.authorizeURL() + "?client_id=bond-client&p=b2c_1a_api_consent_susi&redirect_uri=x&state=s");
  // The fake redirects to whatever URI it was given, so a bare "x" serves and keeps the expected
  // form body short.
  auto t = bond::ExchangeCode(app, loc.substr(loc.find("code=") + 5), "x");
  EXPECT_EQ(t.ExpiresIn, 3600);
  auto form = fake.requests("/token").back();
  // The policy travels in the URL's query, not among the form fields.
  EXPECT_EQ(form.query, "p=b2c_1a_api_consent_susi");
  // The two checks together fix the field order without spelling out the issued code.
  EXPECT_TRUE(form.body.starts_with("code=code-")) << form.body;
  EXPECT_TRUE(form.body.ends_with("&grant_type=authorization_code&redirect_uri=x")) << form.body;
  auto r = bond::RefreshToken(app, t.RefreshToken);
  EXPECT_NE(r.AccessToken, t.AccessToken);
  EXPECT_EQ(fake.requests("/token").back().body, "grant_type=refresh_token&refresh_token=" + t.RefreshToken);
  try {
    bond::RefreshToken(app, t.RefreshToken);  // used once already
    ADD_FAILURE();
  } catch (const bond::Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("MBIE refresh returned 400: ")) << e.what();
  }

  bond::AppCredentials twoLegged{fake.tokenURL(), "bond-client", "bond-secret"};
  EXPECT_EQ(bond::Get2LeggedToken(twoLegged, "https://api.example.test", true), "app-token");
  EXPECT_EQ(fake.requests("/token").back().body,
            "grant_type=client_credentials&scope=https%3A%2F%2Fapi.example.test%2Fsandbox%2F.default");
  // A 200 alone does not make a grant: an empty token must be reported here rather than handed on
  // to later calls. The credentials must be right, as the fake checks them before it uses a
  // script.
  fake.script("token", 200, R"({"access_token":""})");
  try {
    bond::Get2LeggedToken(twoLegged, "https://api.example.test", false);
    ADD_FAILURE();
  } catch (const bond::Error& e) {
    EXPECT_STREQ(e.what(), "2L token: empty access_token in response");
  }
  bond::AppCredentials wrong{fake.tokenURL(), "bond-client", "other"};
  EXPECT_THROW(bond::Get2LeggedToken(wrong, "https://api.example.test", false), bond::Error);
}

TEST(BondEndpoints, BaseAndScope) {
  EXPECT_EQ(bond::BaseURL("https://api.example.test", false),
            "https://api.example.test/gateway/tenancy-services/tenancy-bond/v3");
  EXPECT_EQ(bond::BaseURL("https://api.example.test", true),
            "https://api.example.test/sandbox/tenancy-services/tenancy-bond/v3");
  // The scope stops at the stage and leaves out the service path that BaseURL adds.
  EXPECT_EQ(bond::UserScope("https://api.example.test", true),
            "https://api.example.test/sandbox/BOND:manage offline_access");
}

}  // namespace
