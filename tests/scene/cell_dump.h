// Cells as plain values, so tests compare whole lists field by field and print them readably.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "scene/multimonmanager.h"

namespace scenetest {

struct CellValue {
    int left, top, width, height, hspan, vspan, singlemonid;
    bool unequal, fullmonitor;
    std::string name;
    std::array<int, NyVMonitor::kUsageMarkCount> marks{};

    bool operator==(const CellValue &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const CellValue &c) {
    os << "(" << c.left << ", " << c.top << ", " << c.width << ", " << c.height << ") span " << c.hspan << "x"
       << c.vspan << " mon " << c.singlemonid << (c.unequal ? " unequal" : "")
       << (c.fullmonitor ? " full" : "");
    if (!c.name.empty())
        os << " '" << c.name << "'";
    for (int m : c.marks)
        if (m != 0) {
            os << " marks";
            for (int v : c.marks)
                os << " " << v;
            break;
        }
    return os;
}

inline CellValue ValueOf(const NyVMonitor &m) {
    CellValue c{};
    c.fullmonitor =
        m.GetInfo(c.left, c.top, c.width, c.height, c.hspan, c.vspan, c.singlemonid, c.fullmonitor);
    c.unequal = m.IsUnequal();
    c.name = m.GetName();
    for (int k = 0; k < NyVMonitor::kUsageMarkCount; ++k)
        c.marks[static_cast<size_t>(k)] = m.GetUsageMark(k);
    return c;
}

inline std::vector<CellValue> Cells(const NyVMonitorManager &mgr) {
    std::vector<CellValue> out;
    for (int i = 0; i < mgr.GetCount(); ++i)
        out.push_back(ValueOf(mgr.GetMonitor(i)));
    return out;
}

// A freshly made cell: no marks, no name.
inline CellValue Cell(int left, int top, int width, int height, int hspan, int vspan, int singlemonid,
                      bool unequal = false, bool fullmonitor = false, const std::string &name = "") {
    return CellValue{left, top, width, height, hspan, vspan, singlemonid, unequal, fullmonitor, name, {}};
}

} // namespace scenetest
