// Paths of a model's files, formed from the installation root.
#include "PrinterRoot.h"
#include "config/InkConfig.h"

namespace qn {
namespace {

std::string ModelFilePath(std::string_view dirName, std::string_view suffix) {
    std::string path(kPrinterRoot);
    path.append("/").append(dirName).append("/inf/qn").append(dirName).append(suffix);
    return path;
}

}  // namespace

std::string BuildFuncPath(std::string_view dirName) {
    return ModelFilePath(dirName, "func");
}

std::string BuildRcPath(std::string_view dirName) {
    return ModelFilePath(dirName, "rc");
}

}  // namespace qn
