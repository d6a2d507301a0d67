#pragma once
// Views that read views: created in list order, a view that reads one listed after it fails on
// restore and is lost. They are created in an order where every view comes after the views it
// reads.

#include <string>
#include <vector>

namespace kesto {

// True when a view's CREATE text (as the server shows it, every name backquoted) reads the
// object `name` (bare): the backquoted name appears other than as a column alias ("AS `name`").
bool ViewTextReads(const std::string& create, const std::string& name);

// The positions of the views in the order to create them: each after the views of the list it
// reads, otherwise in list order. Views that read each other in a circle keep their list order.
std::vector<size_t> ViewCreationOrder(const std::vector<std::string>& names,
                                      const std::vector<std::string>& creates);

} // namespace kesto
