// The Australian tax pages of a property: the depreciation schedule with its three posts (add and
// delete an asset, save the capital-works entry) and the land-tax record with its estimate. Each
// checks that the property is the owner's (404 otherwise) and Australian (else its summary).
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"
#include "templates/money/depreciation.h"

namespace handler {

// Fills each asset's and the capital-works entry's deduction for the tax year `bounds` and the
// three totals. The year's days are the calendar days of `bounds` as `zone` reads them, counted
// whole; an asset disposed before the year starts, or a date that does not read, deducts nothing.
void computeDepreciation(html::DepreciationData& d, const jurisdiction::TaxYearRange& bounds,
                         const jurisdiction::Zone& zone);

// GET /app/properties/{id}/depreciation (?year=2010..2050&flash=&err=)
void UIDepreciationPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/properties/{id}/depreciation/assets, .../assets/{assetId}/delete, .../capital-works
void UIDepreciationAssetCreate(Handler& h, http::Request& req, http::Response& res);
void UIDepreciationAssetDelete(Handler& h, http::Request& req, http::Response& res);
void UICapitalWorksUpdate(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/properties/{id}/land-tax (?state=&flash=&err=)
void UILandTaxPage(Handler& h, http::Request& req, http::Response& res);
void UILandTaxUpdate(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
