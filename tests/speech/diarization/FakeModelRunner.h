#pragma once

#include "diarization/ModelRunner.h"

#include <functional>
#include <vector>

namespace pelnor::speech::test {

// A model that records every input it is given and answers through a script.
class FakeModelRunner : public ModelRunner {
public:
    using Script = std::function<Tensors(const Tensors&, int call)>;

    explicit FakeModelRunner(Script script, std::map<std::string, std::string> metadata = {})
        : script_(std::move(script)), metadata_(std::move(metadata)) {}

    Tensors run(const Tensors& inputs) override {
        calls.push_back(inputs);
        return script_(inputs, static_cast<int>(calls.size()) - 1);
    }
    std::map<std::string, std::string> metadata() const override { return metadata_; }

    std::vector<Tensors> calls;

private:
    Script script_;
    std::map<std::string, std::string> metadata_;
};

} // namespace pelnor::speech::test
