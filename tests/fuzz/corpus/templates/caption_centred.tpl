begin tblhstcaption
@@AlignCenter
##218@@CHARSOTP(##196[+2])##191
##179 @{@@TABLENAME}@ ##179
##192@@CHARSOTU(##196)##217
end
