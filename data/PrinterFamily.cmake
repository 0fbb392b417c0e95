# The Quarnel QX inkjet family: the one description from which the installation
# files of all 41 models are made (function list, default resource file, paper
# information). data/CMakeLists.txt expands it.

# Display names QX101 to QX141; each model's directory name is its display name
# in lower case.
set(QN_FAMILY_MODELS "")
foreach(number RANGE 101 141)
  list(APPEND QN_FAMILY_MODELS "QX${number}")
endforeach()

# Only the QX121 has a second paper tray, so only it offers PaperSource.
set(QN_FAMILY_TRAY_MODELS QX121)
set(QN_FAMILY_TRAY_KEYS PaperSource)

# Function list: the values and ranges the models offer, one line each, in the
# order of the setting items. Lines whose key is in QN_FAMILY_TRAY_KEYS are
# written for the tray models only.
set(QN_FAMILY_FUNCTIONS
  "Media={Plain,Inkjet,QuarnelGlossy,Glossy,Transparencies}"
  "RResolution={Draft,Fast,Normal,Fine,Photo,Highest}"
  "BiDirPrint={OFF,ON}"
  "MirrorPrint={OFF,ON}"
  "PaperType={A4,QnA4_B,Letter,QnLetter_B,Legal,Executive,B5,A5,A6,QnA6_B,PostC4x6,QnPostC4x6_B,IndexC5x8,QnIndexC5x8_B,PhotoL,QnPhotoL_B,Photo2L,QnPhoto2L_B,PostCard,QnHagaki_B,DoublePostCardRotated,EnvC5,EnvDL,Env10,EnvMonarch,EnvYou4}"
  "PaperThick={Regular,Thick}"
  "PaperSource={AUTO,Tray1,Tray2}"
  "Copies={\"1~99\"}"
  "ColorOrMono={Mono,Color}"
  "Collate={OFF,ON}"
  "Document={Photo,Graphics,Custom}"
  "ColorMatch={Natural,Vivid,None}"
  "HalfTone={Diffusion,Dither}"
  "ColorEnhance={OFF,ON}"
  "SlowDrying={OFF,ON}"
  "Brightness={\"-50~50\"}"
  "Contrast={\"-50~50\"}"
  "RedKey={\"-50~50\"}"
  "GreenKey={\"-50~50\"}"
  "BlueKey={\"-50~50\"}"
)

# Default resource file after its header line: the settings library's built-in
# defaults in the form inkconfig writes them.
set(QN_FAMILY_RC_DEFAULTS
  "Media=Plain"
  "Resolution=300"
  "RResolution=Fast"
  "BiDirPrint=ON"
  "MirrorPrint=OFF"
  "PaperType=Letter"
  "PaperThick=Regular"
  "PaperSource=AUTO"
  "Copies=1"
  "ColorOrMono=Color"
  "Collate=OFF"
  "Document=Photo"
  "ColorMatch=Natural"
  "HalfTone=Diffusion"
  "ColorEnhance=OFF"
  "SlowDrying=OFF"
  "Brightness=0"
  "Contrast=0"
  "RedKey=0"
  "GreenKey=0"
  "BlueKey=0"
  "Language=us"
)

# Papers: PaperType value name | description | paper width | paper height, the
# sizes in 1/120 inch as the printer knows them (for a borderless paper: the
# size of its bleed area). The printable area in 600-dpi dots is
#   bordered:   width * 5 - 195 by height * 5 - 236 (A4: 4760 by 6779),
#   borderless: width * 5 by height * 5, a little larger than the sheet.
set(QN_FAMILY_PAPER_BORDERED_TRIM_X 195)
set(QN_FAMILY_PAPER_BORDERED_TRIM_Y 236)
set(QN_FAMILY_PAPERS
  "A4|A4 210 x 297 mm|991|1403"
  "QnA4_B|A4 (Borderless) 210 x 297 mm|1035|1446"
  "Letter|Letter 8.5 x 11 in|1020|1320"
  "QnLetter_B|Letter (Borderless) 8.5 x 11 in|1063|1363"
  "Legal|Legal 8.5 x 14 in|1020|1680"
  "Executive|Executive 7.25 x 10.5 in|870|1260"
  "B5|JIS B5 182 x 257 mm|860|1215"
  "A5|A5 148 x 210 mm|700|991"
  "A6|A6 105 x 148 mm|496|698"
  "QnA6_B|A6 (Borderless) 105 x 148 mm|541|741"
  "PostC4x6|Photo 4 x 6 in|480|720"
  "QnPostC4x6_B|Photo (Borderless) 4 x 6 in|523|763"
  "IndexC5x8|Index Card 5 x 8 in|600|960"
  "QnIndexC5x8_B|Index Card (Borderless) 5 x 8 in|643|1003"
  "PhotoL|Photo L 89 x 127 mm|420|600"
  "QnPhotoL_B|Photo L (Borderless) 89 x 127 mm|465|643"
  "Photo2L|Photo 2L 127 x 178 mm|600|840"
  "QnPhoto2L_B|Photo 2L (Borderless) 127 x 178 mm|643|885"
  "PostCard|Postcard 1 100 x 148 mm|471|698"
  "QnHagaki_B|Postcard 1 (Borderless) 100 x 148 mm|515|741"
  "DoublePostCardRotated|Postcard 2 (Double) 148 x 200 mm|700|945"
  "EnvC5|C5 Envelope 162 x 229 mm|765|1081"
  "EnvDL|DL Envelope 110 x 220 mm|520|1040"
  "Env10|Com-10 Envelope 4.125 x 9.5 in|495|1140"
  "EnvMonarch|Monarch Envelope 3.875 x 7.5 in|465|900"
  "EnvYou4|JE4 Envelope 105 x 235 mm|495|1106"
)

# The CUPS driver: one PPD per model, written by data/PpdFiles.cmake from the
# tables above and the ones below.

# Papers in the PPD: the PageSize keyword of every PaperType value, a standard
# PPD name where one exists (so that "media=A4" or "media=na_letter_8.5x11in"
# selects it). Bordered papers are printed inside margins of
# QN_FAMILY_PPD_MARGIN_LEFT and _TOP points from the sheet's left and top
# edges; a borderless paper's page is its whole bleed area.
set(QN_FAMILY_PPD_MARGIN_LEFT 16)
set(QN_FAMILY_PPD_MARGIN_TOP 14)
set(QN_FAMILY_PPD_PAPER_KEYWORDS
  "A4=A4" "QnA4_B=A4.Borderless" "Letter=Letter" "QnLetter_B=Letter.Borderless"
  "Legal=Legal" "Executive=Executive" "B5=B5" "A5=A5" "A6=A6" "QnA6_B=A6.Borderless"
  "PostC4x6=4x6" "QnPostC4x6_B=4x6.Borderless" "IndexC5x8=5x8" "QnIndexC5x8_B=5x8.Borderless"
  "PhotoL=3.5x5" "QnPhotoL_B=3.5x5.Borderless" "Photo2L=5x7" "QnPhoto2L_B=5x7.Borderless"
  "PostCard=Postcard" "QnHagaki_B=Postcard.Borderless"
  "DoublePostCardRotated=DoublePostcardRotated"
  "EnvC5=EnvC5" "EnvDL=EnvDL" "Env10=Env10" "EnvMonarch=EnvMonarch" "EnvYou4=EnvYou4"
)

# Print resolution of every RResolution value, in dots per inch.
set(QN_FAMILY_RESOLUTION_DPI
  "Draft=150" "Fast=300" "Normal=600" "Fine=600" "Photo=600" "Highest=600")

# The per-job settings in the print dialog, in this order: resource-file key |
# PPD option keyword | label. Standard keywords where CUPS gives the setting a
# meaning of its own (MediaType, InputSlot, ColorModel for print-color-mode,
# Collate); the others carry the prefix Qn, so that no filter of the chain
# takes them for options of its own ("brightness", "mirror").
set(QN_FAMILY_PPD_OPTIONS
  "RResolution|QnQuality|Print Quality"
  "Media|MediaType|Media Type"
  "PaperThick|QnPaperThickness|Paper Thickness"
  "PaperSource|InputSlot|Paper Source"
  "ColorOrMono|ColorModel|Color Mode"
  "Document|QnDocument|Document Type"
  "ColorMatch|QnColorMatching|Color Matching"
  "HalfTone|QnHalftoning|Halftoning"
  "ColorEnhance|QnColorEnhance|Color Enhancement"
  "Brightness|QnBrightness|Brightness"
  "Contrast|QnContrast|Contrast"
  "RedKey|QnRedKey|Red Key"
  "GreenKey|QnGreenKey|Green Key"
  "BlueKey|QnBlueKey|Blue Key"
  "SlowDrying|QnSlowDrying|Slow Drying"
  "BiDirPrint|QnBidirectional|Bidirectional Printing"
  "MirrorPrint|QnMirror|Mirror Image"
  "Collate|Collate|Collate Copies"
)

# Choices: key=value | PPD choice keyword | label. A value not listed keeps
# its own name as keyword and label. OFF/ON settings become Boolean options
# (False/True) and need no rows.
set(QN_FAMILY_PPD_CHOICES
  "RResolution=Draft|Draft|Draft (150 dpi)"
  "RResolution=Fast|Fast|Fast (300 dpi)"
  "RResolution=Normal|Normal|Normal (600 dpi)"
  "RResolution=Fine|Fine|Fine (600 dpi)"
  "RResolution=Photo|Photo|Photo (600 dpi)"
  "RResolution=Highest|Highest|Highest (600 dpi)"
  "Media=Plain|Plain|Plain Paper"
  "Media=Inkjet|Inkjet|Inkjet Paper"
  "Media=QuarnelGlossy|QuarnelGlossy|Quarnel Glossy Photo Paper"
  "Media=Glossy|Glossy|Glossy Photo Paper"
  "Media=Transparencies|Transparencies|Transparency Film"
  "PaperSource=AUTO|Auto|Automatic"
  "PaperSource=Tray1|Tray1|Tray 1"
  "PaperSource=Tray2|Tray2|Tray 2"
  "ColorOrMono=Color|RGB|Color"
  "ColorOrMono=Mono|Gray|Grayscale"
  "ColorMatch=None|None|No Color Matching"
  "HalfTone=Diffusion|Diffusion|Error Diffusion"
  "HalfTone=Dither|Dither|Ordered Dither"
)

# Numerical settings ("-50~50") offer every QN_FAMILY_PPD_RANGE_STEP-th value.
set(QN_FAMILY_PPD_RANGE_STEP 5)

# IPP print-quality presets: draft and high select these qualities; normal
# quality leaves the queue's default.
set(QN_FAMILY_PPD_QUALITY_PRESETS "low=Draft" "high=Highest")

# Device ID and the MIME type of the printer stream.
set(QN_FAMILY_PPD_COMMAND_SET "QXRASTER")
set(QN_FAMILY_PPD_PRINTER_TYPE "application/vnd.quarnel-qx")
