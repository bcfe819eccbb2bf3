#include "launcher/DefaultConfig.h"


const std::string_view defaultConfigText =
    R"(########################################################
#
#	mosaicDrift - Configurationfile
#
# feel free to mess around as you like, but don't blame
# me for any mistakes you make! ;-)
# lines beginning with # are comments an will be ignored
########################################################

# VIDEO-SETTINGS:
#################

# xRes: horizontal screen resolution
xRes = 1024

# yRes: vertical screen resolution
yRes = 768

# color-depth in bit
bpp = 32


# SCREENSAVER-SETTINGS:
#######################

# cols: No. of columns in the grafic
cols = 64

# rows: No. of rows in the grafic
rows = 48

# speed: any value higher than cols x rows is useless
speed = 100

)";

WriteFailure writeDefaultConfig(const std::string& path)
{
    return replaceFile(path, withPlatformLineEnds(defaultConfigText), LinkHandling::WriteAtTarget);
}
