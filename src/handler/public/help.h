// The help centre's parts that the application shell links to: the help page with the how-to
// guides and its help videos.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Overlays the built-in help-video catalogue with the rows stored in help_videos; called while the
// routers are built and then by HelpVideoWatch. A failed read keeps the rows it had (logged as a
// warning). Returns the rows applied.
int InitHelpVideosFromDB(Handler& h);

// Keeps this process's help-video catalogue as the database has it, for a node of many: reads the
// rows again every interval on a thread of its own, so a video the operator sets on one node shows
// on every node within the interval. Stops and joins when destroyed: destroy it before the store.
class HelpVideoWatch {
 public:
  explicit HelpVideoWatch(Handler& h, std::chrono::milliseconds interval = std::chrono::milliseconds(500));
  ~HelpVideoWatch();
  HelpVideoWatch(const HelpVideoWatch&) = delete;
  HelpVideoWatch& operator=(const HelpVideoWatch&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread loop_;
};

// GET /app/help
void UIHelpPage(Handler& h, http::Request& req, http::Response& res);
// GET /app/arrears-guide: the steps for overdue rent; five for New Zealand, four elsewhere.
void UIArrearsGuide(Handler& h, http::Request& req, http::Response& res);
}  // namespace handler
