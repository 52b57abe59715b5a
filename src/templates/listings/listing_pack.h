// The listing pack page: advertisement texts with copy buttons, the download and the photos.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ListingPackVM {
  std::string PropertyID;
  std::string PropertyAddress;
  std::string TradeMeTitle, TradeMeBody, FacebookBody, GenericBody;
  int PhotoCount = 0;
  std::vector<std::string> PhotoURLs;  // display order; empty when no store can link it
};

void ListingPackPage(Html& h, const http::RequestContext& ctx, const ListingPackVM& vm);

}  // namespace html
