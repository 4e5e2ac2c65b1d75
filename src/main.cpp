// The program: the shell with the web client's files as its pages.
#include "asset_table.h"
#include "program.h"
#include "ostrelle_web_assets.h"

int main() {
    ostrelle::run_program([](std::string_view path, std::string_view origin) {
        auto answer = ostrelle::serve_asset(ostrelle::web_assets(), path, origin);
        return ostrelle::PageResponse{answer.status, std::move(answer.headers), std::move(answer.body)};
    });
}
