# Debian packages the build needs; sourced by the scripts in this folder. fonts-dejavu-core is the
# font the windows are rendered with: the render checks compare pictures with control images
# made in it.
PELMORA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libmatio-dev zlib1g-dev libeigen3-dev
  libsuitesparse-dev libopenblas-serial-dev
  qt6-base-dev qt6-svg-dev
  libgtest-dev libbenchmark-dev
  clang-format
  fonts-dejavu-core
)

# Installs whatever of PELMORA_PACKAGES is missing (with sudo when not root).
pelmora_install_packages() {
  local missing=()
  local p
  for p in "${PELMORA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
