// The copy plan of a job: who makes which copies.
#include "cups/CopyPlan.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qn::rastertoqx {

bool ParseJobCopies(const char* pszText, int* copies) {
    if (pszText == nullptr || *pszText < '0' || *pszText > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(pszText, &end, 10);
    if (*end != '\0' || errno != 0 || value < 1 || value > INT_MAX) return false;
    *copies = static_cast<int>(value);
    return true;
}

bool PlanCopies(int nJobCopies, std::uint32_t nRasterCopies, bool bCollate, bool bJobKept,
                int nEngineMaxCopies, CopyPlan* plan, std::string* reason) {
    if (nRasterCopies > static_cast<std::uint32_t>(INT_MAX)) {
        *reason = "The page header asks for " + std::to_string(nRasterCopies) +
                  " copies (NumCopies); a job can ask for at most " + std::to_string(INT_MAX) + ".";
        return false;
    }
    *plan = CopyPlan{};
    plan->nCopies = nRasterCopies >= 1 ? nRasterCopies : (nJobCopies >= 1 ? nJobCopies : 1);
    // Copies asked for by the raster alone find no kept job: uncollated.
    plan->bCollated = bCollate && bJobKept && plan->nCopies > 1;
    if (plan->bCollated) return true;
    if (plan->nCopies <= nEngineMaxCopies) {
        plan->nEngineCopies = static_cast<int>(plan->nCopies);
    } else {
        plan->nPageRepeats = plan->nCopies;
    }
    return true;
}

}  // namespace qn::rastertoqx
