#!/usr/bin/env bash
# Builds the SDK's API reference (HTML) into build/docs from the public
# headers; any warning (an undocumented public member included) fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v doxygen >/dev/null; then bash scripts/install-deps.sh; fi

export QD_DOCS_OUT="${QD_DOCS_OUT:-$PWD/build/docs}"
export QD_DOCS_FILTER="$PWD/scripts/doxygen-filter.py"
# The headers the SDK installs (cmake/QDAsaasSdk.cmake), nothing internal.
export QD_DOCS_INPUT="transport/QDCloud.h transport/QDCloudFailure.h client/QDAsaas.h \
client/QDAsaasTypes.h client/QDAsaasFailure.h \
client/QDDateTime.h client/QDAsaasWebhooks.h client/QDWebhookReceiver.h client/QDAsaasFields.h client/QDAsaasFinance.h qrcode/QDQrEncoder.h qrcode/QDQrData.h qrcode/QDCloudQrCode.h \
qrcode/QDAsaasAux.h docs/api"
mkdir -p "$QD_DOCS_OUT"
doxygen docs/Doxyfile
echo "API reference: $QD_DOCS_OUT/html/index.html"
