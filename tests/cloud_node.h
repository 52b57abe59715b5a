// A cloud node for black-box tests: the built executable in the cloud edition on PostgreSQL (as
// the application role) with object storage, reached over plain HTTP at the application's domain,
// and the helpers its tests share (queries as the superuser, forms, a browser's cookie jar).
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "instance.h"

namespace cloudtest {

inline const std::string kCloudSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";
inline const std::string kDomain = "tallowbrook.test";
inline const std::string kCloudPassword = "Str0ng pass!";

// The object storage server of the test run ("" outside ctest).
std::string s3URL();
// One value of a query run as the superuser on the instance's database ("<none>" without a row).
std::string one(const std::string& appURL, const std::string& sql);
// One value of a query on a SQLite file ("<none>" without a row, the error's text when it fails);
// a connection of its own, which waits up to ten seconds for a lock.
std::string sqliteOne(const std::string& file, const std::string& sql);
// one() until it gives want (about five seconds); the last value.
std::string eventually(const std::string& url, const std::string& sql, const std::string& want);
std::string bcrypt(const std::string& pw);
std::string cloudFormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

struct Answer {
  long status = 0;
  std::string body;
  std::vector<std::string> setCookies;
  std::string location;
  std::string retryAfter;
  std::map<std::string, std::string> headers;  // each header's last value, by its lower-cased name
  std::vector<std::string> allow;              // every Allow header's value (one per method)
  int curlCode = 0;                            // CURLE_OK, or why no answer came (7: the connection was refused)
};

// A request to the node listening on port at the application's domain, with the cookies of jar
// (a browser's), which keeps those the answer sets. Safe to call from many threads, each with its
// own jar.
Answer send(int port, std::map<std::string, std::string>& jar, const std::string& method, const std::string& path,
            const std::string& body = "", const std::string& contentType = "",
            const std::vector<std::string>& extraHeaders = {}, long timeoutSec = 20);

// A cloud node reached over plain HTTP at the application's domain, on the database extra names
// or a new one of its own: a copy of the migrated template (these tests are about the node once
// running; migrating from nothing is most of a start's work), or with fresh an empty one the node
// migrates as it starts.
struct CloudNode {
  std::string db;
  int port = tbtest::FreePort();
  tbtest::Instance in;

  explicit CloudNode(std::map<std::string, std::string> extra = {}, bool wait = true, bool fresh = false);

  // The cookies a browser keeps (by hand: the site's cookies are Secure, and curl keeps none of
  // those over plain HTTP; TLS ends at the load balancer in front of a node).
  std::map<std::string, std::string> jar;

  std::pair<long, std::string> request(const std::string& method, const std::string& path, const std::string& body = "",
                                       const std::string& contentType = "");
  // timeoutSec bounds the whole exchange (a large upload on a busy machine needs more).
  Answer call(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& contentType = "", const std::vector<std::string>& extraHeaders = {},
              long timeoutSec = 20);
};

}  // namespace cloudtest
