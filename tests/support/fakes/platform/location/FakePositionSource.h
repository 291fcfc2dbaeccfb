#pragma once

#include "platform/location/PositionSource.h"

namespace corvela {

// A position source for tests: the test sets the authorization, answers requests with
// answer*() and counts what was asked.
class FakePositionSource final : public PositionSource {
public:
    Authorization authorization() override { return authorization_; }
    void requestAuthorization() override { ++authorizationRequests; }
    void requestLocation() override { ++locationRequests; }

    void setAuthorization(Authorization value) { authorization_ = value; }
    void answerAuthorization(Authorization value) {
        authorization_ = value;
        onAuthorizationChanged(value);
    }
    void answerLocations(std::optional<Coordinate> latest) { onLocations(latest); }
    void answerFailure(const std::string& error) { onFailure(error); }

    int authorizationRequests = 0;
    int locationRequests = 0;

private:
    Authorization authorization_ = Authorization::Authorized;
};

} // namespace corvela
