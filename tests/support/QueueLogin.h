#pragma once

// The demo account's login for a transaction queue against a test exchange.

#include "core/exchange/TransQueueUnit.h"

#include <string>

namespace torvex::test {

inline TQueueLogin DemoQueueLogin(const std::string& url, TDataRequestManager* manager) {
    TQueueLogin login;
    login.UserName = "demo";
    login.Password = "demo";
    login.CurrencyCode = "GBP";
    TEndpoints e;
    e.ApiUrl[0] = e.ApiUrl[1] = url;
    login.Endpoints = e;
    login.Manager = manager;
    return login;
}

}  // namespace torvex::test
