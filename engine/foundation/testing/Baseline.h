#pragma once
// Golden files: a tree's JSON text is compared with tests/baselines/<name>. Run the tests with
// QB_UPDATE_BASELINES=1 to rewrite them after a deliberate change of the stored form.

#include <string>

class QBMediaPlayerSerializationObject;

// Empty when the tree's JSON text equals the baseline, else a description of the difference.
std::string compareWithBaseline(const QBMediaPlayerSerializationObject* node, const std::string& name);
std::string readBaseline(const std::string& name);
