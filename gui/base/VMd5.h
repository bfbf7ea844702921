// The MD5 digest and the scrambled upload-password block as gui uses them. One copy of the code
// lives in shared/, so that gui, servo and the project builder read and write the same block.
#pragma once

#include "shared/md5.h"
#include "shared/upload_password.h"
