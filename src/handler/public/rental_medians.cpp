// The rental medians page: a fixed snapshot carried in the program.
#include "handler/public/rental_medians.h"

#include "handler/helpers.h"
#include "templates/public/rental_medians.h"

namespace handler {

void UIDataRentalMedians(Handler&, http::Request& req, http::Response& res) {
  const html::RentalMediansData d = html::rentalMediansSnapshot();
  render(res, req, [&](html::Html& b) { html::DataRentalMediansPage(b, req.ctx, d); });
}

}  // namespace handler
