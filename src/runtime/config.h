// The one flat settings record of the whole system, filled once before serving and only read
// afterwards. An empty text or a false flag means "not set".
#pragma once
#include <map>
#include <string>

namespace runtime {

struct Config {
  std::string DatabaseURL;
  std::string Port;
  std::string SecretKey;
  std::string AkahuAppToken;
  std::string AkahuAppSecret;
  // The Akahu API's base URL, ending in "/v1" (AKAHU_BASE_URL; empty: Akahu's own).
  std::string AkahuBaseURL;
  std::string StripeSecretKey;
  // The payment service's API base (STRIPE_API_BASE; https://api.stripe.com when unset).
  std::string StripeAPIBase;
  // Product ids by purpose ("apply:verified": STRIPE_PRICE_APPLY_VERIFIED, the applicant credit check).
  std::map<std::string, std::string> StripePrices;
  std::string AWSS3Bucket;
  std::string AWSRegion;
  std::string AWSAccessKeyID;
  std::string AWSSecretKey;
  // Base URL of an S3-compatible service other than AWS itself (AWS_ENDPOINT_URL); empty: AWS.
  std::string AWSEndpointURL;
  std::string GoogleClientID;
  std::string GoogleClientSecret;
  // Google's OpenID Connect discovery document (GOOGLE_DISCOVERY_URL; empty: Google's own) and its
  // Identity Services library for One Tap (GOOGLE_GSI_CLIENT_URL; empty: Google's own).
  std::string GoogleDiscoveryURL;
  std::string GoogleGSIClientURL;
  std::string AppDomain;
  // Self-hosted: the public base URL (TALLOWBROOK_PUBLIC_URL, no trailing "/") of links mailed to
  // people without an account; empty: no such links. The cloud builds them from AppDomain.
  std::string PublicBaseURL;
  std::string OverlordSeedEmail;
  std::string OverlordSeedPassword;
  std::string LinzAPIKey;
  // The address and council data sources (cloud edition): the LINZ data service's root
  // (LINZ_ROOT_URL), an explicit WFS endpoint of address searches (LINZ_WFS_URL) and its layer
  // namespace prefix (LINZ_TYPE_PREFIX); the postal address tools' API root and public site
  // (NZPOST_API_ROOT, NZPOST_SITE_URL); the council layers' query URLs as "source_key=url" pairs
  // (COUNCIL_LAYER_URLS); the Auckland council's property search, rate-assessment base and site
  // (AUCKLAND_SEARCH_URL, AUCKLAND_RATE_URL, AUCKLAND_REFERER). Empty: that source is not configured.
  std::string LinzRootURL;
  std::string LinzWFSURL;
  std::string LinzTypePrefix;
  std::string NZPostAPIRoot;
  std::string NZPostSiteURL;
  std::string CouncilLayerURLs;
  std::string AucklandSearchURL;
  std::string AucklandRateURL;
  std::string AucklandReferer;
  // The LINZ Basemaps key of the aerial tiles on the maps (LINZ_BASEMAPS_API_KEY); empty: no map.
  std::string LinzBasemapsAPIKey;
  // The operator's YouTube channel, behind the "More videos" link of every help-video player
  // (HELP_VIDEOS_CHANNEL_URL, an https:// address); empty: the players show no such link.
  std::string HelpVideoChannelURL;
  std::string TokenEncryptionKey;
  std::string GeoIPPath;
  std::string AllowedCountries;
  std::string GeoIPASNPath;
  std::string HostingASNMode;
  std::string AppEnv;
  std::string SigningKeyPath;
  bool RegistrationsEnabled = false;
  std::string SMTPHost;
  std::string SMTPPort;
  std::string SMTPUser;
  std::string SMTPPass;
  std::string SMTPFrom;
  std::string SMTPTo;  // the test mailbox (SMTP_TEST_ADDRESS) that test mode diverts every recipient to
  bool EmailNotificationsEnabled = false;  // EMAIL_NOTIFICATIONS=1: notifications are also mailed
  std::string SupportEmail;                // SUPPORT_EMAIL: the operator's address shown to people who unsubscribe
  // Amazon SNS: the one topic whose bounce and complaint reports are accepted (empty: all refused),
  // and the whole-host pattern that a signing certificate's URL host must match.
  std::string SNSTopicARN;
  std::string SNSCertHostPattern = R"(sns\.[a-z0-9-]+\.amazonaws\.com)";
  std::string MBIEBondClientID;
  std::string MBIEBondClientSecret;
  std::string MBIEBondSubscriptionKey;
  // The gateway's subscription key for the application's own (2-legged) calls, which the cloud
  // makes for linked instances through its bond proxy; sent as it is, also when empty.
  std::string MBIEBondSubscriptionKey2L;
  // Where the bond service lives: the API gateway's origin ("https://host") and the identity
  // provider's authorisation and token endpoints. The bond feature needs all of them.
  std::string MBIEBondGatewayURL;
  std::string MBIEBondAuthorizeURL;
  std::string MBIEBondTokenURL;
  std::string XeroClientID;
  std::string XeroClientSecret;
  std::string XeroWebhookKey;
  std::string TradeConsumerKey;
  std::string TradeConsumerSecret;
  bool TradeSandbox = false;
  // The listing site's addresses, each with its scheme: the OAuth base, the API base (ending
  // "/v1") and the public web base, of the production site and of the sandbox that TradeSandbox
  // picks (tests point them at a loopback fake).
  std::string TradeOAuthURL = "https://secure.trademe.co.nz";
  std::string TradeAPIURL = "https://api.trademe.co.nz/v1";
  std::string TradeWebURL = "https://www.trademe.co.nz";
  std::string TradeSandboxOAuthURL = "https://secure.tmsandbox.co.nz";
  std::string TradeSandboxAPIURL = "https://api.tmsandbox.co.nz/v1";
  std::string TradeSandboxWebURL = "https://www.tmsandbox.co.nz";
  // RealMe identity verification of applicants (REALME_CLIENT_ID, REALME_CLIENT_SECRET,
  // REALME_ISSUER_URL, REALME_AUTHORIZE_URL, REALME_TOKEN_URL, REALME_CALLBACK_URL); all but the
  // secret are needed, otherwise the verification pages say it is not available yet.
  std::string RealMeClientID;
  std::string RealMeClientSecret;
  std::string RealMeIssuerURL;
  std::string RealMeAuthorizeURL;
  std::string RealMeTokenURL;
  std::string RealMeCallbackURL;
  std::string CDRClientID;
  std::string CDRPrivateKey;
  std::string CDRKeyID;
  std::string CDRBaseURL;
  bool CDRHybridFlow = false;
  bool CDRUseJARM = false;
  bool CDRUsePKCE = false;
  std::string CDRSubscriptionKey;
  std::string ASBClientID;
  std::string ASBPrivateKey;
  std::string ASBKeyID;
  std::string ASBBaseURL;
  std::string ASBSubscriptionKey;
  std::string DatabaseReadURL;
  // The longest a statement may run on the cloud's PostgreSQL connections, in seconds
  // (DATABASE_STATEMENT_TIMEOUT, 15 when unset; 0: the server cancels none). The node waits on any
  // answer of the database a second longer at most (16 seconds with 0), then answers 503.
  long long DatabaseStatementTimeoutSeconds = 15;
  // How long a cloud node stopping on SIGTERM goes on accepting while /healthz answers 503
  // "draining" (DRAIN_SECONDS, 5 when unset).
  long long DrainSeconds = 5;
  std::string NodeRole;
  // The local part before "+alias" of an owner's reply-to address (IMAP_PREFIX; empty: "ll").
  std::string IMAPPrefix;
  // The cloud edition serves the cloud end of the self-hosted instance link (SH_LINK_ENABLED=1).
  bool SHLinkEnabled = false;
  std::string CloudBaseURL;
  std::string SHDownloadBaseURL;
  std::string SHReleasesDir;
  std::string PomrelDocDecryptKey;
  // The cloud's migration-export signing key: a PEM "PRIVATE KEY" (Ed25519) file
  // (SH_EXPORT_SIGNING_KEY_PATH); without it the cloud serves no migration export.
  std::string SHExportSigningKeyPath;
  // "NZ" or "AU": the country of a request that names none (DEFAULT_JURISDICTION; empty: detected).
  std::string DefaultJurisdiction;
  std::string CentrixAPIKey;
  std::string CentrixBaseURL;

  // Addresses (CIDR text, comma separated) of proxies whose forwarding headers are believed.
  // Empty in the self-hosted edition: no proxy is trusted there.
  std::string TrustedProxies;

  // TRUST_TEST_KEYS=1, for tests only: what the tests' keys sign (their private halves are public,
  // runtime/test_keys.h) is accepted; otherwise it is refused.
  bool TrustTestKeys = false;

  // Seconds a sign-in session may last from its start however often it is renewed; 0: no limit
  // (SESSION_MAX_AGE_SECONDS).
  long long SessionMaxAgeSeconds = 30LL * 86400;

  // Test runs only (APP_ENV=test): seconds after start at which every scheduled job runs once
  // ahead of its schedule (SCHEDULER_TEST_RUN_AFTER); 0: none.
  long long SchedulerTestRunAfterSeconds = 0;

  // Test runs only: the folder whose newest dump the console's test database refresh restores
  // (TEST_DB_DUMP_DIR); empty: none.
  std::string TestDBDumpDir;

  // The owners whose kept figures the cloud's hourly sample check compares with their definitions
  // at each run, in turn (KEPT_CHECK_OWNERS).
  int KeptCheckOwners = 5;

  bool IsSelfHosted() const { return AppEnv == "self-hosted"; }
  // The base ("https://host") of links for people without an account; empty when none is configured.
  std::string PublicBase() const {
    if (IsSelfHosted()) return PublicBaseURL;
    return AppDomain.empty() ? std::string() : "https://" + AppDomain;
  }
};

}  // namespace runtime
