#pragma once

#include "diarization/ModelRunner.h"

#include <functional>
#include <stdexcept>
#include <vector>

namespace pelnor::speech::test {

// A model that records every input it is given and answers through a script. With output
// backings it writes the scripted outputs of those names into them, or refuses them all when
// `rejectBackings` is set.
class FakeModelRunner : public ModelRunner {
public:
    using Script = std::function<Tensors(const Tensors&, int call)>;

    explicit FakeModelRunner(Script script, std::map<std::string, std::string> metadata = {})
        : script_(std::move(script)), metadata_(std::move(metadata)) {}

    Tensors run(const Tensors& inputs) override {
        calls.push_back(inputs);
        return script_(inputs, static_cast<int>(calls.size()) - 1);
    }
    Tensors runInto(const Tensors& inputs, Tensors& outputBackings) override {
        ++backedCalls;
        if (rejectBackings) {
            throw std::runtime_error("preallocated outputs refused");
        }
        auto outputs = run(inputs);
        for (auto& [name, backing] : outputBackings) {
            auto found = outputs.find(name);
            if (found == outputs.end()) {
                throw std::runtime_error("no output " + name);
            }
            backing = found->second;
            outputs.erase(found);
        }
        return outputs;
    }
    std::map<std::string, std::string> metadata() const override { return metadata_; }

    std::vector<Tensors> calls;
    int backedCalls = 0;
    bool rejectBackings = false;

private:
    Script script_;
    std::map<std::string, std::string> metadata_;
};

} // namespace pelnor::speech::test
