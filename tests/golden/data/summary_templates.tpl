; caption blocks for the summary sections
BEGIN TBLHSTCAPTION
@@ALIGNCENTER
##218@@CHARSOTP(##196[+2])##191
##179 @{@@TABLENAME}@ ##179
##192@@CHARSOTU(##196)##217
END

begin ipthc
@@ALIGNRIGHT
@{@@TABLENAME}@
@@CHARSOTU(=)
end
