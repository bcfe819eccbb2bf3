#pragma once

#include <string>
#include <vector>

// The null-terminated argument or environment vector that exec and posix_spawn take, pointing
// into `strings`, which must outlive it.
inline std::vector<char*> argumentVector(std::vector<std::string>& strings)
{
    std::vector<char*> vector;
    vector.reserve(strings.size() + 1);
    for (std::string& text : strings) {
        vector.push_back(text.data());
    }
    vector.push_back(nullptr);
    return vector;
}
