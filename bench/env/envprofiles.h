#pragma once

// The two profiles that the saveEnv kill benchmark writes in turn: a small
// one and a large one (about 60 KB, so a write takes more than one page and a
// torn file would show), both pointing at loopback addresses.

#include <nlohmann/json.hpp>

#include <string>

namespace ovrin::bench {

inline nlohmann::ordered_json smallProfile()
{
    return nlohmann::ordered_json::parse(R"({"console_api":{"target":"http://127.0.0.1:7101","path":"/public/api/"},)"
                                         R"("local_api":{"target":"http://127.0.0.1:7102","path":"/api/v1/power/"},)"
                                         R"("chain_api":{"target":"","path":""}})");
}

inline nlohmann::ordered_json largeProfile()
{
    auto json = nlohmann::ordered_json::parse(
        R"({"console_api":{"target":"http://127.0.0.1:7201","path":"/public/api/"},)"
        R"("local_api":{"target":"http://127.0.0.1:7202","path":"/api/v1/power/"},)"
        R"("chain_api":{"target":"","path":""}})");
    auto &notes = json["notes"] = nlohmann::ordered_json::array();
    for (int i = 0; i < 2000; ++i)
        notes.push_back("note " + std::to_string(i) + " of the large profile");
    return json;
}

} // namespace ovrin::bench
