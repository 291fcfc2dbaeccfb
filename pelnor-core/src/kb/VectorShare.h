#pragma once

#include <string>

namespace pelnor {

// The vector-sharing setting, kept exactly as given: the shared folder, this device's name
// (its folder there) and the shared embedding model's name (a folder and the name inside
// every file).
struct VectorShare {
    std::string dir;
    std::string device;
    std::string model;

    bool operator==(const VectorShare&) const = default;
};

} // namespace pelnor
