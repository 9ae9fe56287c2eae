; The worked example: a box exactly as wide as the caption plus two.
BEGIN DIALUPTHC
not this one
END
BEGIN TBLHSTCAPTION
##218@@CHARSOTP(##196[+2])##191
##179 @{@@TABLENAME}@ ##179
##192@@CHARSOTU(##196)##217
END
